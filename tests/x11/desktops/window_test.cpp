// The desktop of its own in a window (--window): the program draws in a top-level window of
// the size asked, with the headless wallpaper, and leaves the root alone; its icon is a window
// of that desktop; the cursor is read relative to it; a resize reaches the surface; Wayland
// picks it with a notice.
#include "desktop.h"

#include "resources/resources.h"
#include "win/headless/headless.h"
#include "win/messages/queue_internal.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// The program's desktop window: a viewable child of the root named Fennimaw, of `pid`, with
// children (its icon lies on it).
xcb_window_t DesktopWindowOf(xtest::Client& client, pid_t pid) {
  for (xcb_window_t w : client.Children(client.Root()))
    if (client.Viewable(w) && client.Cardinal(w, "_NET_WM_PID") == std::uint32_t(pid) &&
        client.Text(w, "WM_CLASS").compare(0, 17, std::string("fennimaw\0Fennimaw", 17)) == 0)
      return w;
  return XCB_NONE;
}

win::Image ReadWindow(xtest::Client& client, xcb_window_t w, int width, int height) {
  win::Image out(width, height);
  xtest::Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
      client.c(), xcb_get_image(client.c(), XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u),
      nullptr));
  if (!r) return out;
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r.get()));
  for (int i = 0; i < width * height; ++i) out.pixels[i] = 0xFF000000u | (data[i] & 0xFFFFFF);
  return out;
}

TEST(WindowDesktop, TheProgramRunsInAWindowOfTheSizeAskedAndLeavesTheRootAlone) {
  xtest::TempHome home;
  xtest::XServer server(1024, 768);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  win::Image rootBefore = client.ReadScreen(RECT{0, 0, 1024, 768});
  xtest::Program program({"--window=640x480", "4"});
  xcb_window_t desk = XCB_NONE;
  ASSERT_TRUE(xtest::WaitFor([&] { return (desk = DesktopWindowOf(client, program.Pid())) != XCB_NONE; }))
      << program.Stderr();
  RECT g = client.Geometry(desk);
  EXPECT_EQ(g.right - g.left, 640);
  EXPECT_EQ(g.bottom - g.top, 480);
  // Its icon is a window of that desktop, not of the root.
  EXPECT_TRUE(xtest::WaitFor([&] { return !client.Children(desk).empty(); }));
  win::Image shown;
  ASSERT_TRUE(xtest::WaitFor([&] {
    shown = ReadWindow(client, desk, 640, 480);
    return desktops::CountColour(shown, kWhite) > 2000;
  })) << "blocks in the window";
  desktops::KeepScreenshot(shown, "window-desktop");
  // Where no block, ball or icon lies the window shows the headless wallpaper.
  int wallpaper = 0;
  for (int y = 300; y < 400; ++y)
    for (int x = 300; x < 600; ++x) wallpaper += shown.At(x, y) == win::headless::WallpaperAt(x, y);
  EXPECT_GT(wallpaper, 300 * 100 * 9 / 10);
  // The root outside the window is as it was.
  win::Image rootAfter = client.ReadScreen(RECT{0, 0, 1024, 768});
  int changed = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if ((x < g.left || x >= g.right || y < g.top || y >= g.bottom) &&
          rootAfter.At(x, y) != rootBefore.At(x, y))
        ++changed;
  EXPECT_EQ(changed, 0);
  for (xcb_window_t w : client.Children(client.Root()))
    EXPECT_NE(client.Text(w, "WM_NAME"), "Fennimaw surface") << "no overlay";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_NE(home.ReadIni().find("Pattern=4"), std::string::npos);
}

TEST(WindowDesktop, UnderWaylandTheWindowIsTheDefaultWithItsNotice) {
  xtest::TempHome home;
  xtest::XServer server(800, 600);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  {
    SCOPED_TRACE("WAYLAND_DISPLAY set, an X display there: a window, and one line why");
    xtest::Program program({"4"}, {"WAYLAND_DISPLAY=wayland-fennimaw-test"});
    xcb_window_t desk = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (desk = DesktopWindowOf(client, program.Pid())) != XCB_NONE; }));
    RECT g = client.Geometry(desk);
    EXPECT_EQ(g.right - g.left, 640);
    EXPECT_EQ(g.bottom - g.top, 480);
    std::string err = program.Stderr();
    EXPECT_NE(err.find("Wayland"), std::string::npos) << err;
    EXPECT_NE(err.find("--window"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
  {
    SCOPED_TRACE("WAYLAND_DISPLAY set, no X display: the message of old, exit 2");
    std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    xtest::Program program({"4"}, {"WAYLAND_DISPLAY=wayland-fennimaw-test"});
    EXPECT_EQ(program.Wait(), 2);
    std::string err = program.Stderr();
    EXPECT_NE(err.find("--snapshot"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    setenv("DISPLAY", display.c_str(), 1);
  }
}

// In this process: the layer on a window desktop.
TEST(WindowDesktop, TheCursorIsReadRelativeToTheWindowAndAResizeReachesTheSurface) {
  xtest::TempHome home;
  xtest::XServer server(1024, 768);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  std::string why;
  ASSERT_TRUE(win::x11::InstallInWindow(320, 240, why)) << why;
  SetProgramResources(&ProgramResourceTable);
  EXPECT_TRUE(win::x11::UsesWindow());
  EXPECT_FALSE(win::x11::UsesOverlay());
  xcb_window_t desk = win::x11::SurfaceWindow();
  ASSERT_NE(desk, client.Root());
  std::uint32_t at[] = {100, 50};
  xcb_configure_window(client.c(), desk, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
  client.Sync();
  const struct {
    const char* reason;
    int x, y;  // on the screen
    POINT expected;
  } cases[] = {
      {"inside the window", 110, 70, POINT{10, 20}},
      {"left of and above it: negative", 40, 20, POINT{-60, -30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    desktops::MovePointer(client, c.x, c.y);
    POINT pt{};
    EXPECT_TRUE(desktops::PumpUntil([&] {
      GetCursorPos(&pt);
      return pt == c.expected;
    })) << pt.x << "," << pt.y;
  }
  RECT desktop;
  GetClientRect(GetDesktopWindow(), &desktop);
  EXPECT_EQ(desktop, (RECT{0, 0, 320, 240}));
  std::uint32_t size[] = {500, 300};
  xcb_configure_window(client.c(), desk, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  client.Sync();
  EXPECT_TRUE(desktops::PumpUntil([&] {
    GetClientRect(GetDesktopWindow(), &desktop);
    return desktop == RECT{0, 0, 500, 300};
  }));
  // Another program's window over ours is no window of this desktop.
  client.MakeWindow(RECT{120, 60, 300, 200}, 0x808080);
  win::PumpUntil(win::CurrentBackend().Now() + 50);
  EXPECT_TRUE(desktops::ForeignRects().empty());
  win::headless::Install();
}

}  // namespace
