// Writing profile files: the one line a write owns changes and every other byte stays; the new
// file replaces the old one whole or not at all, and a failure says so once.
#include <cerrno>
#include <cstring>

#include "win/profile/profile.h"
#include "win/profile/temp_config_home.h"

namespace {

using namespace std::string_literals;

// Runs real saves in a temporary settings folder and judges them by the returned result, the bytes
// of the file, the names left in the folder and the text on standard error. A table of before and
// after contents covers the editing of lines. The failure tests mostly go through
// WriteCapturingStderr and then ExpectOneLineNaming, and check that the old file is still whole.
// ScopedSwitch turns on the simulated fault or the read-only mode for as long as a test needs it.
constexpr const char* kFile = "test.ini";

// Sets a test switch of the layer for one scope.
class ScopedSwitch {
 public:
  ScopedSwitch(void (*set)(bool)) : set_(set) { set_(true); }
  // Switches off rather than back to an earlier state, so two scopes of the same switch must not
  // be nested: the end of the inner one would end the outer one too. Being a destructor, it also
  // runs when a failed ASSERT leaves the test early.
  ~ScopedSwitch() { set_(false); }

 private:
  void (*set_)(bool);
};

struct StderrLines {
  BOOL result;
  std::string text;
};

// Runs the write and keeps what it said on standard error.
StderrLines WriteCapturingStderr(const char* section, const char* key, const char* value,
                                 const char* file = kFile) {
  // GoogleTest allows one capture of standard error at a time, so nothing may return between this
  // line and the GetCapturedStderr that ends it.
  testing::internal::CaptureStderr();
  const BOOL result = WritePrivateProfileString(section, key, value, file);
  return {result, testing::internal::GetCapturedStderr()};
}

// One line, naming the file and the reason.
void ExpectOneLineNaming(const std::string& said, const std::string& path, int error) {
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // One line break in all, and that one at the end, means the text is a single complete line.
  EXPECT_TRUE(said.ends_with("\n")) << said;
  EXPECT_NE(said.find(path), std::string::npos) << said;
  // The error is recognised by the system's own words for it, so the message must contain the
  // strerror text and not just a number.
  EXPECT_NE(said.find(std::strerror(error)), std::string::npos) << said;
}

struct EditCase {
  const char* why;
  // Both file texts are std::string, since some rows hold a NUL that would end a C string early.
  std::string before;
  const char* section;
  const char* key;
  // A null value asks for the key to be removed; a null key asks for the whole section to go.
  const char* value;
  std::string after;
};

TEST(ProfileWrite, ChangesOnlyItsOwnLine) {
  // Everything a hand-edited file may hold, around the lines that are written.
  const std::string head = "\xEF\xBB\xBF; settings\r\n\r\n[Fennimo]\r\nPattern=2\r\n";
  // Holds what an edit of [Fennimo] must not touch: a NUL, which the s suffix keeps in the text,
  // an invalid byte, two sections of one name, a BallColor that belongs to another section, and a
  // last line without an ending.
  const std::string tail =
      "\r\n\r\n[Block]\r\nbad\0line\xff\r\n[block]\r\nBallColor=dup\r\ntail=1"s;
  // A new key goes right after the last key of its section, before any blank lines or comments
  // that follow: "k=1", "; note" becomes "k=1", "new=5", "; note". Added lines take the file's own
  // line ending, and a last line without one is given one before anything is put after it.
  const EditCase cases[] = {
      {"a value is replaced, the key's spelling kept", head + "ballcolor=9 9 9" + tail, "FENNIMO",
       "BallColor", "044 255 007", head + "ballcolor=044 255 007" + tail},
      {"blanks around the old key and value", head + "  BallColor \t= 9 " + tail, "Fennimo",
       "BallColor", "1", head + "  BallColor=1" + tail},
      {"a key in a CRLF section goes after its last key", "[A]\r\nk=1\r\n\r\n[B]\r\nm=2\r\n", "A",
       "new", "5", "[A]\r\nk=1\r\nnew=5\r\n\r\n[B]\r\nm=2\r\n"},
      {"a key in a section without keys goes under its header", "[A]\n[B]\nm=2\n", "A", "new", "5",
       "[A]\nnew=5\n[B]\nm=2\n"},
      {"a key after a last line without an ending", "[A]\nk=1", "A", "new", "5",
       "[A]\nk=1\nnew=5\n"},
      {"comments in a section stay where they are", "[A]\nk=1\n; note\n", "A", "new", "5",
       "[A]\nk=1\nnew=5\n; note\n"},
      {"a key of a later duplicate section goes into the first", "[A]\nx=1\n[A]\nk=old\n", "A", "k",
       "new", "[A]\nx=1\nk=new\n[A]\nk=old\n"},
      {"a new section after a blank line", "[A]\nk=1\n", "New", "x", "y",
       "[A]\nk=1\n\n[New]\nx=y\n"},
      {"a new section after a last line without an ending", "[A]\nk=1", "New", "x", "y",
       "[A]\nk=1\n\n[New]\nx=y\n"},
      {"a new section after a blank last line", "[A]\nk=1\n\n", "New", "x", "y",
       "[A]\nk=1\n\n[New]\nx=y\n"},
      {"a new section in a CRLF file", "[A]\r\nk=1\r\n", "New", "x", "y",
       "[A]\r\nk=1\r\n\r\n[New]\r\nx=y\r\n"},
      {"a new section after a BOM alone", "\xEF\xBB\xBF", "New", "x", "y",
       "\xEF\xBB\xBF[New]\nx=y\n"},
      {"the caller's blanks around names are dropped", "[A]\nk=1\n", " A ", " j ", "2",
       "[A]\nk=1\nj=2\n"},
      {"a null value removes the key", "[A]\nk=1\nj=2\n", "a", "K", nullptr, "[A]\nj=2\n"},
      {"a null key removes the section", "[A]\nk=1\n[B]\nm=2\n", "a", nullptr, nullptr,
       "[B]\nm=2\n"},
      {"a null key removes the last section", "[A]\nk=1\n[B]\nm=2", "B", nullptr, nullptr,
       "[A]\nk=1\n"},
      {"removing a missing key changes nothing", "[A]\nk=1", "A", "j", nullptr, "[A]\nk=1"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempConfigHome home;
    WriteBytes(home.PathOf(kFile), c.before);
    // TRUE is expected of the row that removes a missing key too: having nothing to do is a
    // success.
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, kFile), TRUE);
    EXPECT_EQ(ReadBytes(home.PathOf(kFile)), c.after);
    // The lock stays after a save and the temporary does not. The lock sorts first because its
    // name starts with a dot.
    EXPECT_EQ(FolderEntries(home.Folder()), (std::vector<std::string>{LockName(kFile), kFile}));
  }
}

TEST(ProfileWrite, ReadsBackWhatItWrote) {
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\r\nk=1\r\n");
  ASSERT_EQ(WritePrivateProfileString("A", "k", "two words", kFile), TRUE);
  ASSERT_EQ(WritePrivateProfileString("B", "n", "-12", kFile), TRUE);
  char buffer[30];
  // The names are asked for in the other case than they were written in, so this also shows that a
  // save and a read match names alike.
  GetPrivateProfileString("a", "K", "", buffer, sizeof buffer, kFile);
  EXPECT_EQ(std::string(buffer), "two words");
  EXPECT_EQ(GetPrivateProfileInt("b", "N", 0, kFile), static_cast<UINT>(-12));
}

TEST(ProfileWrite, CreatesFolderFileSectionAndKey) {
  TempConfigHome home;
  const std::string root = home.Root() + "/made/here";
  // Replaces the value that home has set. It is destroyed before home, so the variable goes back
  // to home's folder first and then to what it was before the test.
  ScopedVariable xdg("XDG_CONFIG_HOME", root);
  ASSERT_EQ(WritePrivateProfileString("Fennimo", "Pattern", "4", kFile), TRUE);
  const std::string path = root + "/fennimaw/" + kFile;
  EXPECT_EQ(ReadBytes(path), "[Fennimo]\nPattern=4\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  // Two levels above the settings folder were missing as well, and each folder made on the way
  // must be private to its user, not just the last.
  for (const std::string& folder : {home.Root() + "/made", root, root + "/fennimaw"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
}

TEST(ProfileWrite, KeepsTheOldFilesMode) {
  // A file made from nothing gets 0600, so 0644 and 0640 are the rows that show the mode was taken
  // from the old file.
  for (mode_t mode : {0644, 0640, 0600}) {
    SCOPED_TRACE(mode);
    TempConfigHome home;
    WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
    // Set outright, because the mode WriteBytes leaves depends on the umask of the process.
    ASSERT_EQ(::chmod(home.PathOf(kFile).c_str(), mode), 0);
    ASSERT_EQ(WritePrivateProfileString("A", "k", "2", kFile), TRUE);
    EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=2\n");
    EXPECT_EQ(ModeOf(home.PathOf(kFile)), mode);
  }
}

// A write that changes nothing leaves the file alone: the same file, not a copy of it.
TEST(ProfileWrite, SameValueLeavesTheFileAlone) {
  TempConfigHome home;
  // The blanks matter: the value already reads as "5", but a rewritten line would be "k=5". The
  // comparison has to be of values, not of the line's bytes.
  WriteBytes(home.PathOf(kFile), "[A]\nk = 5 \n");
  struct stat before {};
  ASSERT_EQ(::stat(home.PathOf(kFile).c_str(), &before), 0);
  EXPECT_EQ(WritePrivateProfileString("A", "k", "5", kFile), TRUE);
  struct stat after {};
  ASSERT_EQ(::stat(home.PathOf(kFile).c_str(), &after), 0);
  // A save that goes through a temporary and a rename would put a new inode under the name, even
  // with equal contents.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk = 5 \n");
}

struct RefusedCase {
  const char* why;
  const char* section;
  const char* key;
  const char* value;
};

// Names and values that could not be read back as written are refused, not stored.
TEST(ProfileWrite, RefusesWhatCouldNotReadBack) {
  // Stored as they are, these would read back as something else: key "k=x" would give key "k" with
  // the value "x=v", "[k" would start a section, and the value "a\nb=c" would add a key "b".
  const RefusedCase cases[] = {
      {"no section", nullptr, "k", "v"},
      {"an empty section", " ", "k", "v"},
      {"a ']' in the section", "a]b", "k", "v"},
      {"a line break in the section", "a\nb", "k", "v"},
      {"an empty key", "A", "", "v"},
      {"an '=' in the key", "A", "k=x", "v"},
      {"a key that reads as a section", "A", "[k", "v"},
      {"a key that reads as a comment", "A", ";k", "v"},
      {"a line break in the key", "A", "a\rb", "v"},
      {"a line break in the value", "A", "k", "a\nb=c"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempConfigHome home;
    // The file already holds section A with key k, so a refused write that went through after all
    // would change its bytes.
    WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
    const StderrLines write = WriteCapturingStderr(c.section, c.key, c.value);
    EXPECT_EQ(write.result, FALSE);
    ExpectOneLineNaming(write.text, home.PathOf(kFile), EINVAL);
    EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=1\n");
  }
}

TEST(ProfileWrite, InterruptedBeforeRenameLeavesTheOldFileWhole) {
  TempConfigHome home;
  // The long comment line makes a file cut short or half written show in the comparison below.
  const std::string old = "[A]\nk=1\n" + std::string(100000, ';') + "\n";
  WriteBytes(home.PathOf(kFile), old);
  StderrLines write;
  {
    // The inner block ends the fault before the last write of the test, which has to succeed.
    ScopedSwitch fault(win::SetProfileFaultBeforeRename);
    write = WriteCapturingStderr("A", "k", "2");
  }
  EXPECT_EQ(write.result, FALSE);
  ExpectOneLineNaming(write.text, home.PathOf(kFile), EIO);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), old);
  // The failed save cleans up its own temporary; the lock remains, as it does after a good save.
  EXPECT_EQ(FolderEntries(home.Folder()), (std::vector<std::string>{LockName(kFile), kFile}));
  // Without the fault the same write goes through.
  EXPECT_EQ(WritePrivateProfileString("A", "k", "2", kFile), TRUE);
}

TEST(ProfileWrite, InterruptedFirstWriteLeavesNoFile) {
  TempConfigHome home;
  StderrLines write;
  {
    ScopedSwitch fault(win::SetProfileFaultBeforeRename);
    write = WriteCapturingStderr("A", "k", "2");
  }
  EXPECT_EQ(write.result, FALSE);
  ExpectOneLineNaming(write.text, home.PathOf(kFile), EIO);
  // The lock made for the attempt remains, but neither the file nor a temporary does.
  EXPECT_EQ(FolderEntries(home.Folder()), std::vector<std::string>{LockName(kFile)});
}

// A process killed between making its temporary and the rename leaves the temporary behind;
// the next write, holding the lock, removes such leftovers, so they never pile up. A file
// planted at the old fixed temporary's name (a hard link to another file) is never written.
TEST(ProfileWrite, RemovesLeftTemporariesAndNeverOpensAPlantedOne) {
  TempConfigHome home;
  // Comes first because it also makes the settings folder, which the link below needs.
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
  const std::string victim = home.Root() + "/victim";
  WriteBytes(victim, "mine\n");
  const std::string planted = home.PathOf(std::string(".") + kFile + ".tmp");
  // Both names now lead to the same inode, so opening the planted one for writing would change the
  // victim's bytes.
  ASSERT_EQ(::link(victim.c_str(), planted.c_str()), 0);
  for (const char* leftover : {".test.ini.tmp-a1B2c3", ".test.ini.tmp-zzzzzz"}) {
    WriteBytes(home.PathOf(leftover), "half a file");
  }
  EXPECT_EQ(WritePrivateProfileString("A", "k", "2", kFile), TRUE);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=2\n");
  EXPECT_EQ(ReadBytes(victim), "mine\n");
  // The two leftovers are gone, but the planted name stays: it lacks the dash and suffix that mark
  // a temporary, so the cleaning passes it by.
  EXPECT_EQ(FolderEntries(home.Folder()),
            (std::vector<std::string>{LockName(kFile), ".test.ini.tmp", kFile}));
}

TEST(ProfileWrite, FailsInAReadOnlyFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
  // 0500 still lets the folder be listed and its file be read, but nothing can be made or renamed
  // in it.
  ASSERT_EQ(::chmod(home.Folder().c_str(), 0500), 0);
  const StderrLines write = WriteCapturingStderr("A", "k", "2");
  ::chmod(home.Folder().c_str(), 0700);
  EXPECT_EQ(write.result, FALSE);
  ExpectOneLineNaming(write.text, home.PathOf(kFile), EACCES);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=1\n");
  // Not even the lock is here, since that would have to be made in the same folder.
  EXPECT_EQ(FolderEntries(home.Folder()), std::vector<std::string>{kFile});
}

TEST(ProfileWrite, LeavesAReadOnlyFileAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
  // The folder stays writable, and a rename asks permission of the folder alone. A replacement
  // would therefore succeed, so the save has to heed the mode of the file itself.
  ASSERT_EQ(::chmod(home.PathOf(kFile).c_str(), 0444), 0);
  const StderrLines write = WriteCapturingStderr("A", "k", "2");
  EXPECT_EQ(write.result, FALSE);
  ExpectOneLineNaming(write.text, home.PathOf(kFile), EACCES);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=1\n");
}

// A failure that binds root too: the file's name leaves no room for the temporary's.
TEST(ProfileWrite, FailsWhenTheTemporaryCannotBeMade) {
  TempConfigHome home;
  // 254 bytes, just within the usual limit of 255 for a name. The lock's name adds six and comes
  // to 260, so it cannot be made either, and the listing at the end shows the file alone.
  const std::string name = std::string(250, 'n') + ".ini";
  WriteBytes(home.PathOf(name), "[A]\nk=1\n");
  const StderrLines write = WriteCapturingStderr("A", "k", "2", name.c_str());
  EXPECT_EQ(write.result, FALSE);
  ExpectOneLineNaming(write.text, home.PathOf(name), ENAMETOOLONG);
  EXPECT_EQ(ReadBytes(home.PathOf(name)), "[A]\nk=1\n");
  EXPECT_EQ(FolderEntries(home.Folder()), std::vector<std::string>{name});
}

TEST(ProfileWrite, FailsWhenTheFileIsAFolder) {
  TempConfigHome home;
  std::filesystem::create_directories(home.PathOf(kFile));
  const StderrLines write = WriteCapturingStderr("A", "k", "2");
  EXPECT_EQ(write.result, FALSE);
  // The whole message is compared because this refusal gives a reason in its own words, not the
  // system's error text.
  EXPECT_EQ(write.text, std::string(program_invocation_short_name) + ": cannot write " +
                            home.PathOf(kFile) + ": it is a folder, not a regular file\n");
  EXPECT_EQ(FolderEntries(home.Folder()), std::vector<std::string>{kFile});
}

TEST(ProfileWrite, ReadOnlyModeWritesNothing) {
  TempConfigHome home;
  // Writes report TRUE while this is on, so a caller goes on as if its settings had been saved.
  ScopedSwitch readOnly(win::SetProfileReadOnly);
  EXPECT_EQ(WritePrivateProfileString("A", "k", "1", kFile), TRUE);
  EXPECT_FALSE(FileExists(home.Folder()));
  // WriteBytes writes straight to the disk, past the layer, so the switch does not hold it back.
  // The two calls below then have a real key and a real section to leave alone.
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
  EXPECT_EQ(WritePrivateProfileString("A", "k", "2", kFile), TRUE);
  EXPECT_EQ(WritePrivateProfileString("A", nullptr, nullptr, kFile), TRUE);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=1\n");
}

// A path with a '/' is the caller's: it is used as given and its folder is not made.
TEST(ProfileWrite, FileByPathIsUsedAsGiven) {
  TempConfigHome home;
  const std::string path = home.Root() + "/elsewhere.ini";
  ASSERT_EQ(WritePrivateProfileString("A", "k", "1", path.c_str()), TRUE);
  EXPECT_EQ(ReadBytes(path), "[A]\nk=1\n");
  EXPECT_FALSE(FileExists(home.Folder()));
  EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 1u);

  // The folder "missing" does not exist. For a path given by the caller it is not made, unlike the
  // settings folder, so the save fails with ENOENT.
  const std::string nowhere = home.Root() + "/missing/x.ini";
  const StderrLines write = WriteCapturingStderr("A", "k", "1", nowhere.c_str());
  EXPECT_EQ(write.result, FALSE);
  ExpectOneLineNaming(write.text, nowhere, ENOENT);
}

}  // namespace
