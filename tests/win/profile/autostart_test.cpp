// Starting at login: the autostart entry is a valid desktop entry that runs this program file,
// written through a link and removed as the link itself, and nothing but a file or a link in
// its place is touched.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "win/profile/autostart.h"
#include "win/profile/temp_config_home.h"
#include "win/win.h"

namespace {

struct Validation {
  int status = -1;
  std::string output;
};

// What desktop-file-validate, the freedesktop tool, says of a file.
Validation Validate(const std::string& path) {
  Validation v;
  FILE* p = ::popen(("desktop-file-validate '" + path + "' 2>&1").c_str(), "r");
  if (!p) return v;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) v.output.append(buffer, n);
  v.status = ::pclose(p);
  return v;
}

std::string Captured(BOOL (*call)(BOOL), BOOL on, BOOL& result) {
  testing::internal::CaptureStderr();
  result = call(on);
  return testing::internal::GetCapturedStderr();
}

TEST(StartAtLogin, WritesAValidEntryThatRunsThisProgramAndRemovesIt) {
  TempConfigHome home;
  const std::string entry = home.Root() + "/autostart/fennimaw.desktop";
  EXPECT_EQ(win::StartAtLoginPath(), entry);
  EXPECT_FALSE(StartsAtLogin());
  ASSERT_TRUE(SetStartAtLogin(TRUE));
  EXPECT_TRUE(StartsAtLogin());
  char self[PATH_MAX];
  ASSERT_NE(::realpath("/proc/self/exe", self), nullptr);
  EXPECT_NE(ReadBytes(entry).find("\nExec=" + std::string(self) + "\n"), std::string::npos) << ReadBytes(entry);
  const Validation v = Validate(entry);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.output, "");
  ASSERT_TRUE(SetStartAtLogin(TRUE)) << "a second time changes nothing";
  ASSERT_TRUE(SetStartAtLogin(FALSE));
  EXPECT_FALSE(FileExists(entry));
  EXPECT_FALSE(StartsAtLogin());
  EXPECT_TRUE(SetStartAtLogin(FALSE)) << "no entry to remove is no failure";
}

// A user who keeps the entry elsewhere and links it: on writes the file behind the link, off
// takes the link away and leaves that file.
TEST(StartAtLogin, ALinkIsWrittenThroughAndRemovedItself) {
  TempConfigHome home;
  const std::string entry = home.Root() + "/autostart/fennimaw.desktop";
  const std::string kept = home.Root() + "/kept/fennimaw.desktop";
  WriteBytes(kept, "old");
  std::filesystem::create_directories(home.Root() + "/autostart");
  ASSERT_EQ(::symlink(kept.c_str(), entry.c_str()), 0);
  ASSERT_TRUE(SetStartAtLogin(TRUE));
  EXPECT_EQ(ReadBytes(kept).rfind("[Desktop Entry]\n", 0), 0u) << ReadBytes(kept);
  struct stat status {};
  ASSERT_EQ(::lstat(entry.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_TRUE(SetStartAtLogin(FALSE));
  EXPECT_FALSE(FileExists(entry));
  EXPECT_TRUE(FileExists(kept));
}

// A folder or a named pipe in the entry's place: never opened (a pipe would block), left as
// it is, the failure said in one line.
TEST(StartAtLogin, WhatIsNoFileIsLeftAloneWithOneLine) {
  const struct {
    const char* what;
    void (*make)(const std::string&);
    BOOL on;
  } cases[] = {
      {"a folder, on", [](const std::string& p) { std::filesystem::create_directories(p); }, TRUE},
      {"a folder, off", [](const std::string& p) { std::filesystem::create_directories(p); }, FALSE},
      {"a named pipe, on", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempConfigHome home;
    const std::string entry = home.Root() + "/autostart/fennimaw.desktop";
    std::filesystem::create_directories(home.Root() + "/autostart");
    c.make(entry);
    BOOL result = TRUE;
    const std::string said = Captured(SetStartAtLogin, c.on, result);
    EXPECT_FALSE(result);
    EXPECT_NE(said.find(entry), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_FALSE(StartsAtLogin());
    EXPECT_TRUE(FileExists(entry));
  }
}

// Program files in odd places still make entries that desktops read back as that file.
TEST(AutostartEntry, ExecQuotesAndEscapesThePath) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/fennimaw", "Exec=/usr/bin/fennimaw"},
      {"/home/a b/fennimaw", "Exec=\"/home/a b/fennimaw\""},
      {"/opt/100%/fennimaw", "Exec=/opt/100%%/fennimaw"},
      {"/x/$y/fennimaw", "Exec=\"/x/\\\\$y/fennimaw\""},
      {"/x/a\"b/fennimaw", "Exec=\"/x/a\\\\\"b/fennimaw\""},
  };
  TempConfigHome home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string text = win::profile::AutostartEntry(c.program);
    EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
    const std::string path = home.Root() + "/fennimaw.desktop";
    WriteBytes(path, text);
    const Validation v = Validate(path);
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_EQ(v.output, "");
  }
}

}  // namespace
