// How the program ends on a real X server, by each way out a machine takes: a termination
// signal, the server going away at any moment (during start-up, under each pattern, with a
// dialog open), xkill on the icon or on a dialog, a save that fails or has to wait. Every end
// repaints the desktop, saves in order, says a failure once and gives its exit status; none
// runs code on a destroyed object (CI runs these under AddressSanitizer and UBSan as well,
// where a report is a failed test).
#include "drive.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr RECT kIconRect{21, kHeight - 32 - 24, 21 + 32, kHeight - 24};
constexpr RECT kTopHalf{0, 0, kWidth, kHeight / 2};
constexpr POINT kIconTitle{kIconRect.left + 16, kIconRect.bottom + 10};

xcb_window_t WaitForWindow(xtest::Client& client, pid_t pid, const std::string& name) {
  xcb_window_t found = XCB_NONE;
  xtest::WaitFor([&] { return (found = client.WindowOf(pid, name)) != XCB_NONE; });
  return found;
}

// A desktop picture that no pattern's pixels match and that shows Drain's moves.
win::Image Wallpaper() {
  win::Image image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.pixels[std::size_t(y) * kWidth + x] =
          0xFF000000u | std::uint32_t(x * 255 / kWidth) << 16 | std::uint32_t(y * 255 / kHeight) << 8 | 0x60;
  return image;
}

// What a sanitizer says when the program did something undefined on its way out.
bool SanitizerSpoke(const std::string& err) {
  return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// Runs a command to its end; its exit status.
int RunCommand(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another process's hold on the settings file's lock (a descriptor of the test's own: flock
// locks of two descriptors exclude each other as those of two processes do).
class LockHeld {
 public:
  explicit LockHeld(const xtest::TempHome& home) {
    std::filesystem::create_directories(home.Root() + "/fennimaw");
    fd_ = open((home.Root() + "/fennimaw/.fenmaw.ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~LockHeld() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

TEST(X11Ending, TerminationSignalsEndTheSessionInOrder) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    xtest::TempHome home;
    xtest::Program program({"4"});
    ASSERT_NE(WaitForWindow(client, program.Pid(), "Fennimaw"), XCB_NONE);
    program.Signal(sig);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
    EXPECT_FALSE(SanitizerSpoke(program.Stderr())) << program.Stderr();
    EXPECT_EQ(xtest::MissingKeys(home.ReadIni(), "4"), "");
    EXPECT_EQ(client.WindowOf(program.Pid(), "Fennimaw"), XCB_NONE);
  }
}

// The server may go at any moment: while the program starts, under each pattern, while its
// main dialog is open (the dialog's own loop runs then). Each time the shut-down runs as far
// as it can and the exit is 0; once start-up has read the settings, they are saved.
TEST(X11Ending, TheServerGoingAwayAtAnyMomentEndsTheSessionInOrder) {
  enum class Moment { IconShown, PatternDrawn, DialogOpen };
  const struct {
    const char* when;
    const char* pattern;
    Moment moment;
  } cases[] = {
      {"as the icon shows, start-up perhaps not over", "4", Moment::IconShown},
      {"under Drain", "1", Moment::PatternDrawn},
      {"under Quix", "2", Moment::PatternDrawn},
      {"under Nyoro", "3", Moment::PatternDrawn},
      {"under Block", "4", Moment::PatternDrawn},
      {"with the main dialog open", "9", Moment::DialogOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    xtest::TempHome home;
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    std::optional<xtest::Program> program;
    {
      xtest::Client client;
      client.SetRootBackground(Wallpaper());
      const win::Image before = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
      program.emplace(std::vector<std::string>{c.pattern});
      ASSERT_NE(WaitForWindow(client, program->Pid(), "Fennimaw"), XCB_NONE);
      if (c.moment == Moment::PatternDrawn) {
        // Some Steps in: the pattern has drawn, and drawn again since.
        win::Image seen = before;
        for (int change = 0; change < 3; ++change) {
          ASSERT_TRUE(xtest::WaitFor([&] {
            win::Image now = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
            if (now.pixels == seen.pixels) return false;
            seen = std::move(now);
            return true;
          }));
        }
      } else if (c.moment == Moment::DialogOpen) {
        ASSERT_NE(xtest::WaitForDialog(client, program->Pid(), "Fennimaw"), XCB_NONE);
      }
    }
    server.Kill();
    EXPECT_EQ(program->Wait(), 0) << program->Stderr();
    EXPECT_FALSE(SanitizerSpoke(program->Stderr())) << program->Stderr();
    if (c.moment != Moment::IconShown) {
      EXPECT_EQ(xtest::MissingKeys(home.ReadIni(), c.moment == Moment::DialogOpen ? "0" : c.pattern), "");
    }
  }
}

// xkill on the icon breaks the connection Qt holds for the program: that is the session's end
// for the user as much as the server's going, so the shut-down runs and the exit is 0.
// Killed through the icon while the game runs, and through the main dialog while it is open
// (its modal loop is the one running then).
TEST(X11Ending, KillingQtsConnectionEndsTheSessionInOrder) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  client.SetRootBackground(Wallpaper());
  for (bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "through the main dialog" : "through the icon");
    xtest::TempHome home;
    const win::Image before = client.ReadScreen(kTopHalf);
    xtest::Program program({"4"});
    xcb_window_t target = WaitForWindow(client, program.Pid(), "Fennimaw");
    ASSERT_NE(target, XCB_NONE);
    // Start-up is over once the game has painted its blocks.
    ASSERT_TRUE(xtest::WaitFor([&] { return client.ReadScreen(kTopHalf).pixels != before.pixels; }));
    if (dialog) {
      client.Click(kIconTitle.x, kIconTitle.y, 2);
      target = xtest::WaitForDialog(client, program.Pid(), "Fennimaw");
      ASSERT_NE(target, XCB_NONE);
    }
    ASSERT_EQ(RunCommand({"xkill", "-id", std::to_string(target)}), 0);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
    EXPECT_FALSE(SanitizerSpoke(program.Stderr())) << program.Stderr();
    EXPECT_EQ(xtest::MissingKeys(home.ReadIni(), "4"), "");
    EXPECT_TRUE(xtest::WaitFor([&] { return client.ReadScreen(kTopHalf).pixels == before.pixels; }))
        << "the desktop is repainted where the blocks were";
  }
}

// A save that fails at the end is said once, with its cause, and the exit status is 1: a
// folder in the file's place (said at start, when the read found it, and not again), another
// process that holds the lock past the time a save waits for it.
TEST(X11Ending, ASaveThatFailsAtTheEndSaysWhyOnceAndExitsWithOne) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  const struct {
    const char* what;
    const char* said;
  } cases[] = {{"a folder in the file's place", "it is a folder"}, {"the lock held", "lock"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xtest::TempHome home;
    std::optional<LockHeld> lock;
    if (c.said == std::string("lock")) lock.emplace(home);
    else std::filesystem::create_directories(home.Ini());
    xtest::Program program({"4"});
    ASSERT_NE(WaitForWindow(client, program.Pid(), "Fennimaw"), XCB_NONE);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 1) << program.Stderr();
    const std::string err = program.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(home.Ini()), std::string::npos) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
}

// The desktop is repainted before the save: a save that waits for another process's lock
// leaves no pattern on the screen meanwhile. The screen is clean before the save has given up
// (said its line), not after.
TEST(X11Ending, TheDesktopIsCleanBeforeTheSaveWaitsForTheLock) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  client.SetRootBackground(Wallpaper());
  xtest::TempHome home;
  LockHeld lock(home);
  const win::Image before = client.ReadScreen(kTopHalf);
  xtest::Program program({"4"});
  ASSERT_TRUE(xtest::WaitFor([&] { return client.ReadScreen(kTopHalf).pixels != before.pixels; }));
  program.Signal(SIGTERM);
  std::string saidWhenClean;
  // The screen first, then what was said: a line that came before the repaint is in it.
  EXPECT_TRUE(xtest::WaitFor([&] {
    if (client.ReadScreen(kTopHalf).pixels != before.pixels) return false;
    saidWhenClean = program.Stderr();
    return true;
  })) << "the blocks stayed";
  EXPECT_EQ(saidWhenClean.find("cannot write"), std::string::npos)
      << "the desktop was repainted only after the save had given up: " << saidWhenClean;
  EXPECT_EQ(program.Wait(), 1) << program.Stderr();
}

// Another client rewrites a property of the root as fast as the server takes it, and goes on:
// a termination signal is acted on before the events still queued, so the program ends in
// order while the flood lasts (the flood stops only when the test ends).
TEST(X11Ending, ATerminationSignalIsActedOnUnderAFloodOfPropertyChanges) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::TempHome home;
  xtest::Client client;
  xtest::Program program({"4"});
  ASSERT_NE(WaitForWindow(client, program.Pid(), "Fennimaw"), XCB_NONE);
  const xcb_atom_t workArea = client.Atom("_NET_WORKAREA");
  const pid_t flood = fork();
  ASSERT_GE(flood, 0);
  if (flood == 0) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (std::uint32_t n = 0; !xcb_connection_has_error(c); ++n) {
      const std::uint32_t area[4] = {0, 0, kWidth, kHeight - n % 30};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, workArea, XCB_ATOM_CARDINAL, 32, 4, area);
      if (n % 256 == 0) xcb_flush(c);
    }
    _exit(0);
  }
  // The flood runs once the work area the root holds is seen to change.
  auto bottom = [&] {
    xtest::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        client.c(), xcb_get_property(client.c(), 0, client.Root(), workArea, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 16) return std::uint32_t(0);
    return static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()))[3];
  };
  const std::uint32_t first = bottom();
  ASSERT_TRUE(xtest::WaitFor([&] { return bottom() != first; }));
  program.Signal(SIGTERM);
  const int status = program.Wait();
  kill(flood, SIGKILL);
  waitpid(flood, nullptr, 0);
  EXPECT_EQ(status, 0) << "no end while the flood lasted: " << program.Stderr();
  EXPECT_FALSE(SanitizerSpoke(program.Stderr())) << program.Stderr();
  EXPECT_EQ(xtest::MissingKeys(home.ReadIni(), "4"), "");
}

}  // namespace
