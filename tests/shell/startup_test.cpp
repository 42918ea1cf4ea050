// Start-up, the main window and shut-down, with a recording pattern table and real
// settings files: which word decides, when the main dialog is asked for, and the order in
// which the shut-down leaves the file and the screen saver.
#include "support/program.h"

#include "settings/settings.h"
#include "win/headless/user.h"
#include "win/messages/queue_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using win::headless::RunFor;

// Step, Start and Stop are plain function pointers with no context argument, so what they record
// goes to this file-wide list. A test that compares it whole clears it first.
std::vector<std::string> Log;
// Null tells Stop to leave the settings unread. SetUp points it at the fixture's folder and
// TearDown clears it before that folder is destroyed.
test::ConfigFolder* Config;

// The number is a template argument, so each row of the table gets a function of its own and an
// entry such as "step3" names the row that was called.
template <int N>
void Step() { Log.push_back("step" + std::to_string(N)); }
// The returned 100 is the time between Steps in milliseconds: the WinMain test below counts ten
// Steps in just over a second.
template <int N>
WORD Start() { Log.push_back("start" + std::to_string(N)); return 100; }
template <int N>
void Stop() {
  // What the settings hold when the pattern stops tells the order of the shut-down. They are
  // read as the program reads them: the shut-down's writes reach the file together at its end.
  char pattern[30] = "", colour[30] = "";
  // Without Config both buffers stay empty and the entry ends in "Pattern= colours=no", with no
  // read added to the profile file counts.
  if (Config) {
    GetPrivateProfileString("Fennimo", "Pattern", "", pattern, sizeof pattern, SettingsFile);
    GetPrivateProfileString("Fennimo", "CustomColor00", "", colour, sizeof colour, SettingsFile);
  }
  Log.push_back("stop" + std::to_string(N) + " Pattern=" + pattern +
                " colours=" + (colour[0] ? "yes" : "no"));
}

// Pattern number N is row N - 1, so "4" on the command line runs Start<4>. ActivePatterns is a
// bare pointer without a length, hence the closing row with an empty name.
const PatternEntry RecordingTable[] = {
    {"one", Step<1>, Start<1>, Stop<1>, nullptr},
    {"two", Step<2>, Start<2>, Stop<2>, nullptr},
    {"three", Step<3>, Start<3>, Stop<3>, nullptr},
    {"four", Step<4>, Start<4>, Stop<4>, nullptr},
    {"", nullptr, nullptr, nullptr, nullptr},
};

class Startup : public ::testing::Test {
 protected:
  // The config member is constructed before this runs, so the environment already names the test's
  // own folder. The table goes in after FreshDesktop, which resets the program's state; tests that
  // call FreshDesktop again also set the table again.
  void SetUp() override {
    test::FreshDesktop();
    ActivePatterns = RecordingTable;
    Log.clear();
    Config = &config;
  }
  void TearDown() override { Config = nullptr; }
  // Looks at the queue without dispatching anything, so it has to be asked before RunFor, which
  // would process the message.
  bool DialogRequested() { return win::HasPostedMessage(MainWindow, WM_QUERYOPEN); }
  test::ConfigFolder config;
};

TEST_F(Startup, CommandWords) {
  // 28 zeros and one more character fill the 29 that are kept. With "4" next the word reads as 4
  // and the tail is dropped; with "0" next the 4 is the 30th character and the word reads as 0. In
  // the last case below, 65540 - 65536 = 4.
  const std::string zeros28(28, '0');
  struct Case {
    const char* why;
    std::string commandLine;
    std::string saved;  // the file's Pattern, or "" for no file
    SHORT running;
    bool dialog;
  } cases[] = {
      {"a number starts that row", "4", "2", 4, false},
      {"only the first word counts", "3 4", "", 3, false},
      {"a tab ends the word", "1\t4", "", 1, false},
      {"no row 9: the dialog opens", "9", "", 0, true},
      {"letters convert to 0: nothing, no dialog", "x", "", 0, false},
      {"a leading blank gives an empty word: the file decides", " 4", "2", 2, false},
      {"empty word and no file: -1 opens the dialog", "", "", 0, true},
      {"a saved 0 starts nothing and opens nothing", "", "0", 0, false},
      {"a saved 3 followed by letters", "", "3abc", 3, false},
      {"a saved word of letters reads as 0", "", "abc", 0, false},
      {"the word is cut after 29 characters", zeros28 + "4" + "1234567890x", "", 4, false},
      {"a 30th character is not read", zeros28 + "0" + "4", "", 0, false},
      {"a negative number names no row", "-2", "", 0, true},
      {"digits past 16 bits wrap: 65540 is 4", "65540", "", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::FreshDesktop();
    ActivePatterns = RecordingTable;
    Log.clear();
    // The folder outlives the single case, so a file from the case before would otherwise decide
    // the ones meant to have none.
    std::filesystem::remove_all(config.Root() + "/fennimaw");
    if (!c.saved.empty()) config.Write("[Fennimo]\r\nPattern=" + c.saved + "\r\n");
    ASSERT_EQ(test::StartProgram(c.commandLine.c_str()), 1);
    EXPECT_EQ(CurrentPattern, c.running);
    EXPECT_EQ(DialogRequested(), c.dialog);
    // StartProgram does not enter the loop, so no Step can be logged: one entry is the Start, and
    // none means no pattern was started.
    EXPECT_EQ(Log.size(), c.running ? 1u : 0u);
    EXPECT_TRUE(IsIconic(MainWindow));
    EXPECT_TRUE(IsWindowVisible(MainWindow));
  }
}

TEST_F(Startup, MeasuresTheDesktopAndItsCentre) {
  // The centre is half the size rounded down: 1023 / 2 gives 511, 767 / 2 gives 383, and a desktop
  // one pixel wide has its centre at 0.
  struct Case { int width, height; SHORT cx, cy; } cases[] = {
      {640, 480, 320, 240}, {1023, 767, 511, 383}, {1, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    test::FreshDesktop(c.width, c.height);
    ActivePatterns = RecordingTable;
    test::StartProgram("0");
    EXPECT_EQ(DesktopRect.right, c.width);
    EXPECT_EQ(DesktopRect.bottom, c.height);
    EXPECT_EQ(DesktopRect.left, 0);
    EXPECT_EQ(DesktopCentre.x, c.cx);
    EXPECT_EQ(DesktopCentre.y, c.cy);
  }
}

TEST_F(Startup, ShutDownSavesThePatternBeforeStoppingItThenTheColours) {
  // Switched on beforehand, so that finding it off after the start shows the program's doing.
  win::headless::SetScreenSaver(true);
  ASSERT_EQ(test::StartProgram("2"), 1);
  EXPECT_FALSE(win::headless::ScreenSaverIsActive()) << "off while the program runs";
  CustomColors[7] = RGB(1, 2, 3);
  RunFor(250);
  // Drops the Start and the Steps of the 250 ms, leaving just what the shut-down logs for the
  // comparison of the whole list.
  Log.clear();
  PostMessage(MainWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(RunFor(10)) << "the loop ends with the quit message";
  EXPECT_FALSE(IsWindow(MainWindow));
  // Called by hand because StartProgram stands in for WinMain only up to the loop.
  ShutDown();
  // One entry proves one Stop, and its text gives the order: Pattern already read 2 while
  // CustomColor00 was still absent.
  EXPECT_EQ(Log, std::vector<std::string>{"stop2 Pattern=2 colours=no"});
  std::string text = config.Read();
  EXPECT_EQ(test::IniValue(text, "Pattern"), "2");
  EXPECT_EQ(test::IniValue(text, "CustomColor07"), "001 002 003");
  EXPECT_EQ(test::IniValue(text, "CustomColor15"), "255 255 255");
  EXPECT_TRUE(win::headless::ScreenSaverIsActive()) << "switched on again";
}

// However many keys change, start-up reads the file once and shut-down reads it once and
// replaces it once.
TEST_F(Startup, StartUpReadsTheFileOnceAndShutDownWritesItOnce) {
  Config = nullptr;  // the recording Stop reads nothing
  config.Write("[Fennimo]\r\nPattern=4\r\nCustomColor00=001 002 003\r\n");
  // The counts run on from whatever happened earlier in the process, so the checks use differences
  // between snapshots.
  const win::ProfileFileCounts before = win::GetProfileFileCounts();
  ASSERT_EQ(test::StartProgram(""), 1);
  const win::ProfileFileCounts started = win::GetProfileFileCounts();
  EXPECT_EQ(started.reads - before.reads, 1);
  EXPECT_EQ(started.replaces, before.replaces);
  // Changes the saved colour 00 from 001 002 003 to 000 000 000 and gives the others values too,
  // so many keys are written and still one replacement is expected.
  for (int i = 0; i < CustomColorCount; i++) CustomColors[i] = RGB(i, i, i);
  ShutDown();
  const win::ProfileFileCounts ended = win::GetProfileFileCounts();
  EXPECT_EQ(ended.reads - started.reads, 1);
  EXPECT_EQ(ended.replaces - started.replaces, 1);
  const std::string text = config.Read();
  EXPECT_TRUE(text.starts_with("[Fennimo]\r\nPattern=4\r\nCustomColor00=000 000 000\r\n"
                               "CustomColor01=001 001 001\r\n")) << text;
  EXPECT_TRUE(text.ends_with("CustomColor15=015 015 015\r\n")) << text;
}

TEST_F(Startup, AScreenSaverThatWasOffStaysOff) {
  win::headless::SetScreenSaver(false);
  test::StartProgram("1");
  EXPECT_FALSE(win::headless::ScreenSaverIsActive());
  ShutDown();
  EXPECT_FALSE(win::headless::ScreenSaverIsActive());
}

// With no file the empty word opens the dialog, but the shut-down saves 0, and a saved 0 opens
// nothing. The file on disk carries that over the second FreshDesktop.
TEST_F(Startup, NoPatternAtExitSavesZeroAndTheNextStartShowsOnlyTheIcon) {
  ASSERT_EQ(test::StartProgram(""), 1);
  EXPECT_TRUE(DialogRequested());
  PostMessage(MainWindow, WM_CLOSE, 0, 0);
  RunFor(10);
  ShutDown();
  EXPECT_EQ(test::IniValue(config.Read(), "Pattern"), "0");
  test::FreshDesktop();
  ActivePatterns = RecordingTable;
  ASSERT_EQ(test::StartProgram(""), 1);
  EXPECT_EQ(CurrentPattern, 0);
  EXPECT_FALSE(DialogRequested());
}

TEST_F(Startup, WinMainRunsTheLoopUntilExitAndReturnsZero) {
  // Must be scheduled before WinMain, which returns only when the loop ends. At 1010 ms the Steps
  // due at 100, 200 and so on up to 1000 have run, which makes ten.
  win::headless::At(1010, [] { PostMessage(MainWindow, WM_CLOSE, 0, 0); });
  EXPECT_EQ(WinMain(GetProgramInstance(), HINSTANCE(), "3", SW_SHOWNORMAL), 0);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "step3"), 10) << "a Step every 100 ms";
  EXPECT_EQ(test::IniValue(config.Read(), "Pattern"), "3");
}

TEST_F(Startup, ASecondInstanceOnlySaysSo) {
  // A previous instance that is not null is how WinMain learns that the program already runs.
  EXPECT_EQ(WinMain(GetProgramInstance(), GetProgramInstance(), "4", SW_SHOWNORMAL), 0);
  ASSERT_EQ(win::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(win::headless::MessageBoxes()[0].text, "既に動いてます。");
  EXPECT_EQ(win::headless::MessageBoxes()[0].caption, "Fennimaw");
  EXPECT_EQ(win::headless::MessageBoxes()[0].flags, MB_ICONHAND);
  EXPECT_TRUE(Log.empty());
  EXPECT_FALSE(config.Exists()) << "nothing read, nothing written";
}

TEST_F(Startup, OpeningTheIconIsRefusedAndAsksForTheDialog) {
  test::StartProgram("4");
  EXPECT_EQ(SendMessage(MainWindow, WM_QUERYOPEN, 0, 0), 0) << "the icon is not opened";
  EXPECT_TRUE(win::HasPostedMessage(MainWindow, WM_SHOWWINDOW));
  // Scheduled ahead because the dialog comes up inside the RunFor below, and this closes it from
  // there.
  win::headless::At(5, [] { EXPECT_TRUE(win::user::Escape()) << "the main dialog is up"; });
  RunFor(10);
  EXPECT_TRUE(IsIconic(MainWindow));
  EXPECT_TRUE(IsWindowVisible(MainWindow)) << "the icon is back after the dialog";
}

TEST_F(Startup, AShutDownBeforeStartUpHasReadTheSettingsWritesNothing) {
  config.Write("[Fennimo]\r\nPattern=3\r\nCustomColor00=001 002 003\r\n");
  const std::string saved = config.Read();
  // Registers the class but skips InstanceStartup, so the settings were never loaded. Writing at
  // this point would replace the user's saved values with the program's initial ones.
  RegisterMainClass(GetProgramInstance());
  ShutDown();
  EXPECT_EQ(config.Read(), saved);
}

TEST_F(Startup, EndSessionFalseDoesNothing) {
  test::StartProgram("2");
  // FALSE means the session is not ending after all, so the pattern keeps running and no file
  // appears.
  SendMessage(MainWindow, WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_FALSE(config.Exists());
}

// SIGTERM is Windows ending the session: the shut-down runs inside the loop and the process
// ends with status 0. Run in a child process, since the program really ends.
TEST_F(Startup, TerminationSignalsRunTheShutDownAndExitZero) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    // Each signal has to produce the file itself; one left by the signal before would satisfy the
    // checks.
    std::filesystem::remove_all(config.Root() + "/fennimaw");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      test::FreshDesktop();
      ActivePatterns = RecordingTable;
      win::InstallTerminationSignals();
      win::headless::SetScreenSaver(true);
      win::headless::At(350, [sig] {
        CustomColors[3] = RGB(10, 20, 30);
        raise(sig);
      });
      WinMain(GetProgramInstance(), HINSTANCE(), "2", SW_SHOWNORMAL);
      // Status 3 tells a returning WinMain from the expected 0. _exit also skips the child's copy
      // of the fixture, whose destructor would delete the folder the parent reads next.
      _exit(3);  // the loop must not end on its own
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text = config.Read();
    EXPECT_EQ(test::IniValue(text, "Pattern"), "2");
    EXPECT_EQ(test::IniValue(text, "CustomColor03"), "010 020 030");
  }
}

// A signal that was ignored when the program started (SIGHUP under nohup) stays ignored, and
// SIGQUIT keeps its default: it ends the process at once, with no shut-down.
TEST_F(Startup, SignalsIgnoredAtStartStayIgnoredAndQuitKeepsItsDefault) {
  // The third case ignores SIGINT but raises SIGHUP: ignoring one signal must not keep another
  // from ending the program.
  const struct {
    int ignored;  // 0: none
    int raised;
    bool survives;
  } cases[] = {{SIGHUP, SIGHUP, true}, {SIGTERM, SIGTERM, true}, {SIGINT, SIGHUP, false},
               {0, SIGQUIT, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raised);
    std::filesystem::remove_all(config.Root() + "/fennimaw");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The default action of SIGQUIT dumps core, and the limit of 0 keeps a core file from being
      // left behind.
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      // Has to come before InstallTerminationSignals, which can respect an ignored signal only if
      // it is already ignored by then.
      if (c.ignored) std::signal(c.ignored, SIG_IGN);
      test::FreshDesktop();
      ActivePatterns = RecordingTable;
      win::InstallTerminationSignals();
      win::headless::At(350, [&c] { raise(c.raised); });
      // Ends the loop of a child that survived the signal at 350 ms. Its status 7 then differs
      // from the 0 of a shut-down run by the signal.
      win::headless::At(600, [] { PostMessage(MainWindow, WM_CLOSE, 0, 0); });
      WinMain(GetProgramInstance(), HINSTANCE(), "2", SW_SHOWNORMAL);
      _exit(7);  // the loop ended by the Exit at 600 ms
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.survives) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 7);
    } else if (c.raised == SIGQUIT) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGQUIT);
      EXPECT_FALSE(config.Exists()) << "no shut-down ran";
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "ended by the signal's shut-down";
    }
  }
}

}  // namespace
