// Whose a saved file is: a save keeps the owner, group and mode of the file it replaces, and
// what it makes in another user's folder (the settings folder, the file, the lock) is that
// user's, so root saving a user's settings (sudo -E) never locks the user out of them. A
// process that may not keep the owner refuses the save with one line and leaves the file.
// Only root can give files away, so these run as root and are skipped otherwise.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "win/profile/profile.h"
#include "win/profile/temp_config_home.h"

namespace {

constexpr const char* kFile = "test.ini";
constexpr uid_t kUser = 65534;  // nobody: a user that is not the test's
constexpr gid_t kGroup = 65534;
constexpr uid_t kOtherUser = 4242;

struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
};

Owner OwnerOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return {status.st_uid, status.st_gid};
}

void PrintTo(const Owner& owner, std::ostream* out) { *out << owner.uid << ":" << owner.gid; }

TEST(ProfileOwner, RootSavingAUsersFileKeepsItTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
  ASSERT_EQ(::chmod(home.PathOf(kFile).c_str(), 0640), 0);
  for (const std::string& path : {home.Root(), home.Folder(), home.PathOf(kFile)}) {
    ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
  }
  ASSERT_EQ(WritePrivateProfileString("A", "k", "2", kFile), TRUE);
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=2\n");
  EXPECT_EQ(ModeOf(home.PathOf(kFile)), 0640u);
  for (const char* name : {kFile, ".test.ini.lock"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OwnerOf(home.PathOf(name)), (Owner{kUser, kGroup}));
  }
}

// Nothing there yet: the folder, the file and the lock that root makes in the user's
// settings folder are the user's, as the user's own first save would have made them.
TEST(ProfileOwner, WhatRootMakesInAUsersFolderIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempConfigHome home;
  ASSERT_EQ(::chown(home.Root().c_str(), kUser, kGroup), 0);
  ASSERT_EQ(WritePrivateProfileString("A", "k", "1", kFile), TRUE);
  for (const std::string& path :
       {home.Folder(), home.PathOf(kFile), home.PathOf(LockName(kFile))}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OwnerOf(path), (Owner{kUser, kGroup}));
  }
  EXPECT_EQ(ModeOf(home.Folder()), 0700u);
  EXPECT_EQ(ModeOf(home.PathOf(kFile)), 0600u);
}

// A user who may write the folder but not give files away (a shared folder, another user's
// file in it) must not take the file over: the save fails with one line, the file stays.
TEST(ProfileOwner, AWriterThatCannotKeepTheOwnerLeavesTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=1\n");
  ASSERT_EQ(::chmod(home.Root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(home.Folder().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(home.PathOf(kFile).c_str(), 0666), 0);
  ASSERT_EQ(::chown(home.PathOf(kFile).c_str(), kOtherUser, kOtherUser), 0);
  const std::string said = home.Root() + "/stderr";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As the user nobody, with its output in a file the parent reads.
    if (!std::freopen(said.c_str(), "w", stderr) || ::setgroups(0, nullptr) != 0 ||
        ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) {
      ::_exit(2);
    }
    const BOOL result = WritePrivateProfileString("A", "k", "2", kFile);
    std::fflush(stderr);
    ::_exit(result ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not become the user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  std::ifstream in(said);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find(home.PathOf(kFile)), std::string::npos) << text;
  EXPECT_NE(text.find("belongs to user 4242"), std::string::npos) << text;
  EXPECT_EQ(ReadBytes(home.PathOf(kFile)), "[A]\nk=1\n");
  EXPECT_EQ(OwnerOf(home.PathOf(kFile)), (Owner{kOtherUser, kOtherUser}));
  std::vector<std::string> left = FolderEntries(home.Folder());
  EXPECT_EQ(left, (std::vector<std::string>{LockName(kFile), kFile})) << "a temporary stayed";
}

}  // namespace
