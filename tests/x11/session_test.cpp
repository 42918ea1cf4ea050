// The session's end on a real X server, as a user's machine brings it about: SIGHUP under
// nohup, and instances on two displays that share one settings file and end at the same
// moment (the other ways out: tests/x11/ending).
#include "drive.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr RECT kIconRect{21, kHeight - 32 - 24, 21 + 32, kHeight - 24};

xcb_window_t WaitForWindow(xtest::Client& client, pid_t pid, const std::string& name) {
  xcb_window_t found = XCB_NONE;
  xtest::WaitFor([&] { return (found = client.WindowOf(pid, name)) != XCB_NONE; });
  return found;
}

// Under nohup SIGHUP was ignored when the program started, and stays ignored: the program
// goes on (its main dialog still opens from the icon) and a SIGTERM later ends it in order.
TEST(X11Session, SighupIgnoredAtStartStaysIgnored) {
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  xtest::Program program({"4"});  // inherits the ignored SIGHUP, as nohup leaves it
  sigaction(SIGHUP, &old, nullptr);
  ASSERT_NE(WaitForWindow(client, program.Pid(), "Fennimaw"), XCB_NONE);
  program.Signal(SIGHUP);
  // Opening the icon after the signal: the main dialog opens only in a program that goes on.
  client.Click(kIconRect.left + 16, kIconRect.bottom + 10, 2);
  EXPECT_NE(xtest::WaitForDialog(client, program.Pid(), "Fennimaw"), XCB_NONE)
      << "the program ended on SIGHUP";
  EXPECT_TRUE(program.Alive());
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(xtest::MissingKeys(home.ReadIni(), "4"), "");
}

// Two instances on two displays share the user's settings file; ended together, round after
// round, neither fails to save and no key goes missing.
TEST(X11Session, InstancesOnTwoDisplaysEndedTogetherLoseNoKey) {
  xtest::TempHome home;
  xtest::XServer first(kWidth, kHeight);
  xtest::XServer second(kWidth, kHeight);
  ASSERT_TRUE(first.Running() && second.Running());
  constexpr int kRounds = 100;
  int errorLines = 0, lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    xtest::Program a({"2"}, {"DISPLAY=" + first.Display()});
    xtest::Program b({"4"}, {"DISPLAY=" + second.Display()});
    {
      setenv("DISPLAY", first.Display().c_str(), 1);
      xtest::Client client;
      ASSERT_NE(WaitForWindow(client, a.Pid(), "Fennimaw"), XCB_NONE);
    }
    {
      setenv("DISPLAY", second.Display().c_str(), 1);
      xtest::Client client;
      ASSERT_NE(WaitForWindow(client, b.Pid(), "Fennimaw"), XCB_NONE);
    }
    a.Signal(SIGTERM);
    b.Signal(SIGTERM);
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    for (const std::string& err : {a.Stderr(), b.Stderr()}) {
      errorLines += static_cast<int>(std::count(err.begin(), err.end(), '\n'));
      EXPECT_EQ(err, "");
    }
    const std::string ini = home.ReadIni();
    const bool whole = xtest::MissingKeys(ini, "2").empty() || xtest::MissingKeys(ini, "4").empty();
    lost += !whole;
    EXPECT_TRUE(whole) << ini;
  }
  std::printf("%d rounds: %d files with keys lost, %d error lines\n", kRounds, lost, errorLines);
}

}  // namespace
