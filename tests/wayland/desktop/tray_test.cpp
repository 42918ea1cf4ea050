// The program's icon in waybar's tray on headless sway, read with grim: waybar is the
// StatusNotifierItem watcher and host on a session bus of the test's own, and the icon shows
// there beside the desktop icon while the program runs, and goes with it.
#include "program.h"
#include "support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kBar = 30;
// The right end of the bar, where waybar's tray lays its icons.
constexpr RECT kTray{kWidth - 100, kHeight - kBar, kWidth, kHeight};

int Differ(const win::Image& a, const win::Image& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

win::Image Area(const win::Image& shot, const RECT& r) {
  win::Image out(r.right - r.left, r.bottom - r.top);
  if (shot.width < r.right || shot.height < r.bottom) return win::Image();
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.At(x - r.left, y - r.top) = shot.At(x, y);
  return out;
}

TEST(WaylandTray, WaybarsTrayShowsTheProgramsIcon) {
  wltest::Sway sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Running());
  wltest::Home home;
  char pattern[] = "/tmp/fennimaw-waybar-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::ofstream(dir + "/config") << R"({"layer": "top", "position": "bottom", "height": )" << kBar
                                 << R"(, "modules-right": ["tray"], "tray": {"icon-size": 24}})";
  std::ofstream(dir + "/style.css") << "* { font-family: sans-serif; font-size: 12px; }\n"
                                       "window#waybar { background: #dddddd; }\n";
  const std::string bus = dir + "/bus";
  {
    test::ProgramProcess daemon("/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + bus}, {}, {});
    ASSERT_TRUE(wltest::WaitFor([&] { return std::filesystem::exists(bus); }));
    std::vector<std::string> env = Environment(sway, home);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus);
    env.push_back("NO_AT_BRIDGE=1");
    test::ProgramProcess bar("/usr/bin/waybar", {"-c", dir + "/config", "-s", dir + "/style.css"}, env, {"DISPLAY"});
    win::Image empty;
    ASSERT_TRUE(wltest::WaitFor([&] {
      empty = Area(sway.Screenshot(), kTray);
      return empty.width > 0 && empty.At(50, kBar / 2) != wltest::kDesktopPixel;
    })) << "waybar shows";

    wltest::Program program({"4"}, env);
    EXPECT_TRUE(wltest::WaitFor([&] { return Differ(Area(sway.Screenshot(), kTray), empty) > 100; }))
        << "the program's icon in the tray\n" << program.Stderr();

    // A click on it, as the host tells the item (Activate): the main dialog, and no menu of
    // ours, which sway would make a window of its own.
    const std::string item = wltest::RunProgram({"dbus-send", "--session", "--print-reply=literal",
                                                 "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                 "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                                                 "string:RegisteredStatusNotifierItems"},
                                                env).out;
    const std::size_t at = item.find(':');
    ASSERT_NE(at, std::string::npos) << item;
    const std::string name = item.substr(at, item.find('/', at) - at);
    // (With a reply awaited, as hosts do: a call that expects none Qt's item leaves unanswered.)
    ASSERT_EQ(wltest::RunProgram({"dbus-send", "--session", "--print-reply", "--dest=" + name, "/StatusNotifierItem",
                                  "org.kde.StatusNotifierItem.Activate", "int32:780", "int32:585"},
                                 env).code,
              0);
    const auto tree = [&] { return sway.Get("get_tree"); };
    EXPECT_TRUE(wltest::WaitFor([&] { return tree().find("\"name\": \"Fennimaw\"") != std::string::npos; }))
        << "the main dialog\n" << program.Stderr();
    EXPECT_EQ(tree().find("\"name\": \"fennimaw\""), std::string::npos) << "a stray window of a menu";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
    EXPECT_TRUE(wltest::WaitFor([&] { return Differ(Area(sway.Screenshot(), kTray), empty) == 0; }))
        << "the tray as before";
  }
  std::filesystem::remove_all(dir);
}

// No tray host (no session bus even): the program says nothing of a tray.
TEST(WaylandTray, WithoutATrayHostNothingIsSaid) {
  wltest::Sway sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Running());
  wltest::Home home;
  wltest::Program program({"4"}, Environment(sway, home));
  const win::Image before = sway.Screenshot();
  ASSERT_TRUE(wltest::WaitFor([&] { return Differ(sway.Screenshot(), before) > 1000; })) << "the game is up";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
