// What may stand at a profile file's name, and how writers meet: only regular files are read
// or replaced, a symbolic link is written through, a batch of writes is one read and one
// replace, and writers in several processes lose none of each other's keys.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>

#include "win/profile/profile.h"
#include "win/profile/temp_config_home.h"

namespace {

using namespace std::string_literals;

constexpr const char* kFile = "test.ini";

std::string Captured(const std::function<void()>& calls) {
  testing::internal::CaptureStderr();
  calls();
  return testing::internal::GetCapturedStderr();
}

bool IsLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A folder, a named pipe, a device behind a link, a socket: never opened, so never blocking,
// never read without end; the defaults are used, each is named once with what it is, and a
// write leaves it as it was. One cause is one line: the write that fails for the reason the
// read gave says nothing more (the program reads at its start and saves at its end), while a
// write that no read came before names the cause itself.
TEST(ProfileFiles, OnlyARegularFileIsReadOrWritten) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directories(p); }},
      {"a character device",
       [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
      {"a named pipe",  // behind a link, in a folder of its own that nothing is added to
       [](const std::string& p) {
         const std::string elsewhere =
             std::filesystem::path(p).parent_path().parent_path() / "pipes";
         std::filesystem::create_directories(elsewhere);
         ASSERT_EQ(::mkfifo((elsewhere + "/fifo").c_str(), 0600), 0);
         ASSERT_EQ(::symlink((elsewhere + "/fifo").c_str(), p.c_str()), 0);
       }},
      {"a socket",
       [](const std::string& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempConfigHome home;
    std::filesystem::create_directories(home.Folder());
    const std::string path = home.PathOf(kFile);
    c.make(path);
    const std::string reason = "it is "s + c.what + ", not a regular file";

    const std::string reads = Captured([] {
      EXPECT_EQ(GetPrivateProfileInt("A", "k", 42, kFile), 42u);
      char buffer[30];
      GetPrivateProfileString("A", "s", "def", buffer, sizeof buffer, kFile);
      EXPECT_STREQ(buffer, "def");
    });
    EXPECT_EQ(reads, std::string(program_invocation_short_name) + ": cannot read " + path + ": " +
                         reason + "; the defaults are used and it is left as it is\n");

    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    const std::string write = Captured([] {
      win::BeginProfileBatch(kFile);
      for (const char* key : {"a", "b", "c"}) WritePrivateProfileString("A", key, "1", kFile);
      EXPECT_EQ(win::EndProfileBatch(), FALSE);
    });
    EXPECT_EQ(write, "") << "said twice";
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "still the same thing";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(FolderEntries(home.Folder()), std::vector<std::string>{kFile})
        << "no lock, no temporary";
    if (FileExists(home.Root() + "/pipes")) {
      EXPECT_EQ(FolderEntries(home.Root() + "/pipes"), std::vector<std::string>{"fifo"});
    }

    TempConfigHome unread;
    std::filesystem::create_directories(unread.Folder());
    c.make(unread.PathOf(kFile));
    const std::string first = Captured(
        [] { EXPECT_EQ(WritePrivateProfileString("A", "k", "1", kFile), FALSE); });
    EXPECT_EQ(first, std::string(program_invocation_short_name) + ": cannot write " +
                         unread.PathOf(kFile) + ": " + reason + "\n");
  }
}

// What stands at the lock's name is not written either: a planted pipe or link there makes
// the write fail in one line, at once, and leaves the file as it was.
TEST(ProfileFiles, ALockNameThatIsNoFileRefusesTheWrite) {
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a named pipe" : "a symbolic link");
    TempConfigHome home;
    WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
    const std::string lock = home.PathOf(LockName(kFile));
    const std::string victim = home.Root() + "/victim";
    WriteBytes(victim, "mine\n");
    if (pipe) {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0);
    }
    const std::string said =
        Captured([] { EXPECT_EQ(WritePrivateProfileString("A", "k", "2", kFile), FALSE); });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(home.PathOf(kFile)), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=1\n");
    EXPECT_EQ(ReadBytes(victim), "mine\n");
  }
}

// A dotfiles manager's link stays a link: the file it leads to is replaced, beside itself.
TEST(ProfileFiles, ASymbolicLinkIsWrittenThroughToItsTarget) {
  const struct {
    const char* why;
    const char* link;  // what the link in the settings folder says; "../dots" is the root's
    const char* target;
    bool exists;
  } cases[] = {
      {"an absolute link", nullptr, "dots/test.ini", true},
      {"a relative link", "../dots/test.ini", "dots/test.ini", true},
      {"a link to a link", "../dots/hop", "dots/test.ini", true},
      {"a link to a file not made yet", "../dots/test.ini", "dots/test.ini", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempConfigHome home;
    std::filesystem::create_directories(home.Folder());
    std::filesystem::create_directories(home.Root() + "/dots");
    const std::string target = home.Root() + "/" + c.target;
    if (c.exists) WriteBytes(target, "; kept\n[A]\nk=1\n");
    const std::string link = c.link ? c.link : target;
    ASSERT_EQ(::symlink(link.c_str(), home.PathOf(kFile).c_str()), 0);
    if (std::string(c.why) == "a link to a link") {
      ASSERT_EQ(::symlink("test.ini", (home.Root() + "/dots/hop").c_str()), 0);
    }
    EXPECT_EQ(WritePrivateProfileString("A", "k", "2", kFile), TRUE);
    EXPECT_TRUE(IsLink(home.PathOf(kFile)));
    EXPECT_EQ(ReadBytes(target), c.exists ? "; kept\n[A]\nk=2\n" : "[A]\nk=2\n");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, kFile), 2u);
    EXPECT_EQ(FolderEntries(home.Folder()), std::vector<std::string>{kFile});
    std::vector<std::string> dots = {LockName(kFile), "test.ini"};
    if (std::string(c.why) == "a link to a link") dots.insert(dots.begin() + 1, "hop");
    EXPECT_EQ(FolderEntries(home.Root() + "/dots"), dots);
  }
}

struct BatchWrite {
  const char* section;
  const char* key;
  const char* value;
};

// A batch leaves the bytes that the same writes made one at a time leave, in one read and one
// replace of the file.
TEST(ProfileBatch, LeavesTheBytesOfTheSameWritesOneByOne) {
  const std::vector<BatchWrite> shutDown = {
      {"Fennimo", "Pattern", "4"},
      {"Fennimo", "CustomColor00", "001 002 003"},
      {"Fennimo", "CustomColor01", "255 255 255"},
      {"Fennimo", "CustomColor15", "000 000 000"},
  };
  const struct {
    const char* why;
    std::optional<std::string> before;  // nothing: no file yet
    std::vector<BatchWrite> writes;
  } cases[] = {
      {"no file yet", std::nullopt, shutDown},
      {"a file of the program's own",
       "[Fennimo]\r\nPattern=2\r\nCustomColor00=9 9 9\r\n\r\n[Block]\r\nBlockLines=3\r\n",
       shutDown},
      {"keys spelled otherwise, blanks, a last line without an ending",
       "; mine\n[fennimo]\n  PATTERN = 2 \n;c\ncustomcolor01=255 255 255", shutDown},
      {"a BOM alone", "\xEF\xBB\xBF", shutDown},
      {"the same key twice, then back to its old value",
       "[A]\nk = 1\n",
       {{"A", "k", "2"}, {"a", "K", "3"}, {"A", "k", "1"}}},
      {"a new key set twice, new sections among old ones",
       "[A]\nk=1\n\n[B]\nm=2",
       {{"N", "x", "1"},
        {"A", "j", "2"},
        {"B", "n", "3"},
        {"M", "y", "4"},
        {"n", "X", "5"},
        {"A", "k", "1"}}},
      {"removals between sets",
       "[A]\nk=1\nj=2\n[B]\nm=2\n[C]\nq=1\n",
       {{"A", "new", "1"},
        {"A", "k", nullptr},
        {"B", nullptr, nullptr},
        {"A", "k", "back"},
        {"B", "m", "again"},
        {"C", "q", nullptr},
        {"C", "q", "q"}}},
      {"a duplicate section and key",
       "[A]\nk=1\nk=dup\n[A]\nk=2\n",
       {{"A", "k", nullptr}, {"A", "k", "x"}, {"A", "z", "z"}}},
      {"nothing changes", "[A]\nk=1\n", {{"A", "k", "1"}, {"a", "K", " 1 "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string oneByOne;
    {
      TempConfigHome home;
      if (c.before) WriteBytes(home.PathOf(kFile), *c.before);
      for (const BatchWrite& w : c.writes)
        WritePrivateProfileString(w.section, w.key, w.value, kFile);
      if (FileExists(home.PathOf(kFile))) oneByOne = ReadBytes(home.PathOf(kFile));
    }
    TempConfigHome home;
    if (c.before) WriteBytes(home.PathOf(kFile), *c.before);
    const win::ProfileFileCounts before = win::GetProfileFileCounts();
    win::BeginProfileBatch(kFile);
    for (const BatchWrite& w : c.writes) {
      EXPECT_EQ(WritePrivateProfileString(w.section, w.key, w.value, kFile), TRUE);
    }
    EXPECT_EQ(win::GetProfileFileCounts().reads, before.reads)
        << "a batch without reads reads at its end";
    if (c.before) {
      EXPECT_EQ(ReadBytes(home.PathOf(kFile)), *c.before) << "nothing before its end";
    }
    EXPECT_EQ(win::EndProfileBatch(), TRUE);
    const win::ProfileFileCounts after = win::GetProfileFileCounts();
    EXPECT_EQ(after.reads - before.reads, c.before ? 1 : 0);
    const bool changed = oneByOne != c.before.value_or("");
    EXPECT_EQ(after.replaces - before.replaces, changed ? 1 : 0);
    EXPECT_EQ(FileExists(home.PathOf(kFile)) ? ReadBytes(home.PathOf(kFile)) : "", oneByOne);
  }
}

// Reads in a batch see one reading of the file and the batch's own writes; the writes are laid
// over the file as it is at the end, so what another writer did meanwhile stays.
TEST(ProfileBatch, ReadsSeeItsWritesAndItsEndKeepsOtherWriters) {
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\nother=1\n");
  const win::ProfileFileCounts before = win::GetProfileFileCounts();
  win::BeginProfileBatch(kFile);
  EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, kFile), 1u);
  WritePrivateProfileString("A", "k", "2", kFile);
  WritePrivateProfileString("B", "new", "3", kFile);
  EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, kFile), 2u);
  EXPECT_EQ(GetPrivateProfileInt("b", "NEW", 0, kFile), 3u);
  // Another process saves meanwhile.
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\nother=9\n");
  EXPECT_EQ(GetPrivateProfileInt("A", "other", 0, kFile), 1u) << "one reading of the file";
  win::BeginProfileBatch(kFile);  // a nested batch ends nothing
  WritePrivateProfileString("A", "k", "4", kFile);
  EXPECT_EQ(win::EndProfileBatch(), TRUE);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=1\nother=9\n");
  EXPECT_EQ(win::EndProfileBatch(), TRUE);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=4\nother=9\n\n[B]\nnew=3\n");
  const win::ProfileFileCounts after = win::GetProfileFileCounts();
  EXPECT_EQ(after.reads - before.reads, 2) << "the batch's reading and its end's";
  EXPECT_EQ(after.replaces - before.replaces, 1);
}

// A save that comes inside a batch of reads (the session ending while start-up reads) is
// written when its own batch ends; the reads go on seeing it.
TEST(ProfileBatch, ASaveInsideABatchOfReadsIsWrittenAtItsOwnEnd) {
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
  win::BeginProfileBatch(kFile);
  EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, kFile), 1u);
  win::BeginProfileBatch(kFile);
  WritePrivateProfileString("A", "k", "2", kFile);
  WritePrivateProfileString("A", "j", "3", kFile);
  EXPECT_EQ(win::EndProfileBatch(), TRUE);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=2\nj=3\n");
  EXPECT_EQ(GetPrivateProfileInt("A", "j", 0, kFile), 3u);
  EXPECT_EQ(win::EndProfileBatch(), TRUE);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=2\nj=3\n");
}

// Processes that save the same file at the same moments (instances on two displays) take
// turns: no save fails and no key is lost.
TEST(ProfileLock, WritersInSeveralProcessesLoseNoKey) {
  TempConfigHome home;
  constexpr int kWriters = 4, kRounds = 40, kKeys = 17;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool failed = false;
      for (int round = 0; round < kRounds; ++round) {
        win::BeginProfileBatch(kFile);
        for (int key = 0; key < kKeys; ++key) {
          const std::string name = "W" + std::to_string(writer) + "K" + std::to_string(key);
          WritePrivateProfileString("Shared", name.c_str(), std::to_string(round).c_str(), kFile);
        }
        failed = win::EndProfileBatch() == FALSE || failed;
      }
      ::_exit(failed ? 1 : 0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int key = 0; key < kKeys; ++key) {
      const std::string name = "W" + std::to_string(writer) + "K" + std::to_string(key);
      SCOPED_TRACE(name);
      EXPECT_EQ(GetPrivateProfileInt("Shared", name.c_str(), -1, kFile),
                static_cast<UINT>(kRounds - 1));
    }
  }
  EXPECT_EQ(FolderEntries(home.Folder()), (std::vector<std::string>{LockName(kFile), kFile}));
}

}  // namespace
