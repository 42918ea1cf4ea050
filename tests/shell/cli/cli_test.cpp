// The command line, read in-process and through the real program: options, the command
// word, bad values refused with one line and status 2, and --snapshot writing a picture
// without ever writing the settings file.
#include "shell/cmdline.h"
#include "support/program.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <sstream>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

CommandLineOptions Parse(std::vector<std::string> args, bool* ok = nullptr, std::string* error = nullptr) {
  std::vector<char*> argv{const_cast<char*>("fennimaw")};
  for (auto& a : args) argv.push_back(a.data());
  CommandLineOptions options;
  std::string e;
  bool result = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, e);
  if (ok) *ok = result;
  if (error) *error = e;
  return options;
}

TEST(CommandLine, TheWordsThatAreNotOptionsFormTheCommandLine) {
  struct Case { std::vector<std::string> args; std::string commandLine; } cases[] = {
      {{}, ""},
      {{"4"}, "4"},
      {{"--steps", "3", "2"}, "2"},
      {{"2", "--seed=5"}, "2"},
      {{"3", "4"}, "3 4"},
      {{" 4"}, " 4"},
      {{"-1"}, "-1"},
      {{"--", "--help"}, "--help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    bool ok;
    CommandLineOptions o = Parse(c.args, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(o.CommandLine, c.commandLine);
  }
}

TEST(CommandLine, ValuesAreRead) {
  bool ok;
  CommandLineOptions o = Parse({"--snapshot", "a.png", "--steps=7", "--size", "800x600", "--seed", "42",
                                "--surface=overlay"}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(o.Snapshot, "a.png");
  EXPECT_EQ(o.Steps, 7);
  EXPECT_EQ(o.Width, 800);
  EXPECT_EQ(o.Height, 600);
  EXPECT_TRUE(o.HasSeed);
  EXPECT_EQ(o.Seed, 42u);
  EXPECT_EQ(o.Surface, "overlay");
}

TEST(CommandLine, BadOptionsAndValuesAreRefused) {
  const std::vector<std::string> cases[] = {
      {"--bogus"}, {"-x"}, {"--steps"}, {"--steps", "-1"}, {"--steps", "ten"}, {"--steps", "5x"},
      {"--size", "640"}, {"--size", "0x480"}, {"--size", "640x"}, {"--size", "99999x10"},
      {"--size", "axb"}, {"--seed", "-3"}, {"--surface", "window"}, {"--snapshot="},
      {"--help=yes"}, {"--autostart"}, {"--autostart=yes"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    bool ok;
    std::string error;
    Parse(args, &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the real program with the environment of the test.
ProgramRun RunProgram(const std::string& args) {
  const char* binary = std::getenv("FENNIMAW_BINARY");
  ProgramRun r;
  if (!binary) return r;
  char errPath[] = "/tmp/fennimaw-err-XXXXXX";
  int fd = mkstemp(errPath);
  close(fd);
  std::string command = std::string(binary) + " " + args + " 2>" + errPath + " </dev/null";
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  FILE* e = std::fopen(errPath, "r");
  while ((n = fread(buffer, 1, sizeof buffer, e)) > 0) r.err.append(buffer, n);
  std::fclose(e);
  std::remove(errPath);
  return r;
}

bool ReadPngSize(const std::string& path, int& width, int& height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  width = static_cast<int>(png.width);
  height = static_cast<int>(png.height);
  png_image_free(&png);
  return true;
}

TEST(Program, HelpAndVersion) {
  ProgramRun help = RunProgram("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find(": fennimaw ["), std::string::npos);  // "Usage" in either language
  EXPECT_NE(help.out.find("--snapshot"), std::string::npos);
  ProgramRun version = RunProgram("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "fennimaw 1.1.0\n");
}

// The locale variables for one run, the others cleared; put back afterwards.
class Locale {
 public:
  explicit Locale(std::map<std::string, std::string> set) {
    for (const char* name : kNames) {
      if (const char* old = std::getenv(name)) old_[name] = old;
      auto it = set.find(name);
      if (it == set.end()) unsetenv(name);
      else setenv(name, it->second.c_str(), 1);
    }
  }
  ~Locale() {
    for (const char* name : kNames) {
      auto it = old_.find(name);
      if (it == old_.end()) unsetenv(name);
      else setenv(name, it->second.c_str(), 1);
    }
  }

 private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::string> old_;
};

std::set<std::string> OptionsIn(const std::string& help) {
  std::set<std::string> options;
  for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
    options.insert(help.substr(at, end - at));
  }
  return options;
}

// --help speaks as the dialogs do: English where the locale asks for it, else the program's
// own Japanese, pattern names included; both tell of the same options.
TEST(Program, HelpIsInTheDialogsLanguage) {
  const struct {
    std::map<std::string, std::string> env;
    bool english;
  } cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, true},
      {{{"LANGUAGE", "de:en"}, {"LANG", "de_DE.UTF-8"}}, true},
      {{{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, true},
      {{{"LANG", "ja_JP.UTF-8"}}, false},
      {{{"LC_ALL", "C"}}, false},
      {{}, false},
  };
  std::set<std::string> options[2];
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [name, value] : c.env) trace += name + "=" + value + " ";
    SCOPED_TRACE(trace);
    Locale locale(c.env);
    ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    const bool japanese = help.out.find("ブロックくずし") != std::string::npos;
    const bool english = help.out.find("Block Breaker") != std::string::npos;
    EXPECT_EQ(english, c.english) << help.out;
    EXPECT_EQ(japanese, !c.english) << help.out;
    options[c.english] = OptionsIn(help.out);
  }
  EXPECT_EQ(options[0], options[1]);
  EXPECT_TRUE(options[0].count("--autostart")) << "the options are read from the help";
}

// How many terminal columns `line` takes: a Japanese character takes two.
int Columns(const std::string& line) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  locale_t old = uselocale(utf8);
  int columns = 0;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < line.size();) {
    wchar_t c;
    std::size_t n = std::mbrtowc(&c, line.data() + i, line.size() - i, &state);
    if (n == 0 || n > line.size() - i) { columns = 1 << 20; break; }  // not UTF-8: never fits
    int w = wcwidth(c);
    columns += w < 0 ? 1 : w;
    i += n;
  }
  uselocale(old);
  freelocale(utf8);
  return columns;
}

TEST(Program, EveryHelpLineFitsAnEightyColumnTerminal) {
  EXPECT_EQ(Columns("  1  中央に吸い込まれる  x"), 26) << "a Japanese character takes two columns";
  for (const char* lang : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
    SCOPED_TRACE(lang);
    Locale locale(std::map<std::string, std::string>{{"LANG", lang}});
    ProgramRun help = RunProgram("--help");
    std::istringstream lines(help.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
      EXPECT_LE(Columns(line), 80) << line;
    EXPECT_GT(count, 10);
  }
}

// --autostart writes or removes the entry, says so in one line and starts nothing; a failure
// is status 1 with one line.
TEST(Program, AutostartWritesOrRemovesTheEntryAndExits) {
  test::ConfigFolder config;
  const std::string entry = config.Root() + "/autostart/fennimaw.desktop";
  ProgramRun on = RunProgram("--autostart=on 4");
  EXPECT_EQ(on.status, 0) << on.err;
  EXPECT_NE(on.out.find(entry), std::string::npos) << on.out;
  EXPECT_EQ(on.out.find('\n'), on.out.size() - 1) << on.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(entry));
  EXPECT_FALSE(config.Exists()) << "no settings written: the program did not run";
  ProgramRun off = RunProgram("--autostart off");
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_FALSE(std::filesystem::exists(entry));
  std::filesystem::create_directories(entry);
  ProgramRun refused = RunProgram("--autostart=on");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
}

TEST(Program, ABadCommandLineSaysOneLineAndExitsTwo) {
  for (const char* args : {"--nonsense", "--size 12", "--steps x 4", "--snapshot"}) {
    SCOPED_TRACE(args);
    ProgramRun r = RunProgram(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "exactly one line: " << r.err;
  }
}

TEST(Program, SnapshotWritesAPictureAndNeverTheSettings) {
  test::ConfigFolder config;
  config.Write("[Fennimo]\nPattern=0\n");
  std::string before = config.Read();
  std::string png = config.Root() + "/shot.png";
  ProgramRun r = RunProgram("--snapshot " + png + " --steps 5 --size 320x200 --seed 1");
  EXPECT_EQ(r.status, 0) << r.err;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadPngSize(png, width, height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  EXPECT_EQ(config.Read(), before) << "a snapshot run never writes the settings";
}

TEST(Program, ASnapshotThatCannotBeWrittenFails) {
  test::ConfigFolder config;
  ProgramRun r = RunProgram("--snapshot /nonexistent-folder/x.png --steps 1 0");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("x.png"), std::string::npos);
  EXPECT_FALSE(config.Exists());
}

// The snapshot's file is tried before start-up: a run of many steps that could not be saved
// ends at once, in one line that says why, and never starts (the settings, a folder here, are
// never read, so they say nothing). A full disk shows only at the write, in one line too.
TEST(Program, ASnapshotThatCannotBeMadeSaysWhyInOneLine) {
  test::ConfigFolder config;
  std::filesystem::create_directories(config.File());
  const struct {
    std::string path;
    const char* steps;
    const char* reason;
  } cases[] = {
      {config.Root(), "100000000", "Is a directory"},
      {config.Root() + "/missing/x.png", "100000000", "No such file or directory"},
      {config.File() + "/x/y.png", "100000000", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ProgramRun r = RunProgram("--snapshot " + c.path + " --steps " + c.steps + " 4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fennimaw: cannot write " + c.path + ": " + c.reason + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(config.Root() + "/missing"));
  // This run starts (and reads the settings, which says so), and only its write fails. The
  // full device is one of the test's own where it may make one, so that a writer that removes
  // what it failed to write cannot take the machine's /dev/full with it; it must stay.
  std::string full = config.Root() + "/full";
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) full = "/dev/full";
  ProgramRun run = RunProgram("--snapshot " + full + " --steps 1 4");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "fennimaw: cannot read " + config.File() +
                         ": it is a folder, not a regular file; the defaults are used and it "
                         "is left as it is\n"
                         "fennimaw: cannot write " + full + ": No space left on device\n");
  struct stat status {};
  EXPECT_TRUE(stat(full.c_str(), &status) == 0 && S_ISCHR(status.st_mode)) << full << " is gone";
}

}  // namespace
