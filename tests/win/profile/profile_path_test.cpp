// Where profile files live: the settings folder from the environment, and names that must not
// lead out of it.
#include <cerrno>
#include <cstring>

#include "win/profile/profile.h"
#include "win/profile/temp_config_home.h"

namespace {

// Checks how a settings file's name becomes a path, and what the reading and writing calls do when
// it cannot. The table sets XDG_CONFIG_HOME and HOME for each row and compares the whole path from
// win::ProfilePath, where an empty string means that no file is named. The tests after it take
// such refusals through the calls a program makes: a read gives its default, and a save fails with
// one line on standard error. Scoped variables put the environment back after each row.
struct PathCase {
  const char* why;
  // nullopt unsets the variable and "" sets it to nothing; either way the path falls back to HOME.
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  const char* file;
  std::string expected;
};

TEST(ProfilePath, FolderFromTheEnvironment) {
  const PathCase cases[] = {
      {"XDG_CONFIG_HOME set", "/x/cfg", "/h", "fenmaw.ini", "/x/cfg/fennimaw/fenmaw.ini"},
      {"XDG_CONFIG_HOME with a trailing slash", "/x/cfg/", "/h", "fenmaw.ini",
       "/x/cfg/fennimaw/fenmaw.ini"},
      {"XDG_CONFIG_HOME unset", std::nullopt, "/h", "fenmaw.ini", "/h/.config/fennimaw/fenmaw.ini"},
      {"XDG_CONFIG_HOME empty", "", "/h/", "fenmaw.ini", "/h/.config/fennimaw/fenmaw.ini"},
      {"XDG_CONFIG_HOME relative is ignored", "cfg", "/h", "fenmaw.ini",
       "/h/.config/fennimaw/fenmaw.ini"},
      {"no folder can be named", std::nullopt, std::nullopt, "fenmaw.ini", ""},
      {"a relative HOME names none", std::nullopt, "h", "fenmaw.ini", ""},
      {"an absolute path is used as given", "/x/cfg", "/h", "/tmp/a.ini", "/tmp/a.ini"},
      {"a relative path is used as given", "/x/cfg", "/h", "sub/a.ini", "sub/a.ini"},
      {"dots inside a plain name are fine", "/x/cfg", "/h", "..ini", "/x/cfg/fennimaw/..ini"},
      {"the parent folder is no file name", "/x/cfg", "/h", "..", ""},
      {"the folder itself is no file name", "/x/cfg", "/h", ".", ""},
      {"an empty name", "/x/cfg", "/h", "", ""},
      {"a backslash is a Windows path", "/x/cfg", "/h", "..\\a.ini", ""},
      {"a control character", "/x/cfg", "/h", "a\nb.ini", ""},
      {"no name", "/x/cfg", "/h", nullptr, ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Both variables are set or cleared in each row, so the environment of whoever runs the test
    // never reaches the result.
    ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(win::ProfilePath(c.file), c.expected);
  }
}

// A name that is refused reads as a missing file and is never written anywhere.
TEST(ProfilePath, RefusedNameIsNeitherReadNorWritten) {
  TempConfigHome home;
  for (const char* name : {"..", ".", "", "..\\fenmaw.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 42, name), 42u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WritePrivateProfileString("A", "k", "2", name), FALSE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("not a plain file name"), std::string::npos) << said;
    // The root is listed, not the settings folder below it, so a folder made on the way to the
    // refusal would show too.
    EXPECT_EQ(FolderEntries(home.Root()), std::vector<std::string>{});
  }
}

// Without a folder to put the settings in, a save says which variable is missing, once.
TEST(ProfilePath, NoSettingsFolderSaysWhy) {
  const struct {
    std::optional<std::string> home;
    const char* said;
  } cases[] = {
      {std::nullopt, "cannot write fenmaw.ini: no settings folder: HOME is not set and "
                     "XDG_CONFIG_HOME names no absolute folder\n"},
      {"relative", "cannot write fenmaw.ini: no settings folder: HOME is not an absolute path "
                   "and XDG_CONFIG_HOME names no absolute folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ScopedVariable xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedVariable home("HOME", c.home);
    testing::internal::CaptureStderr();
    // The batch joins the failed saves into one message: the loop tries three keys, the expected
    // text holds one line, and the failure comes back from EndProfileBatch.
    win::BeginProfileBatch("fenmaw.ini");
    for (const char* key : {"a", "b", "c"}) WritePrivateProfileString("A", key, "1", "fenmaw.ini");
    EXPECT_EQ(win::EndProfileBatch(), FALSE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": " + c.said);
  }
}

}  // namespace
