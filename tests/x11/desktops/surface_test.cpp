// The surface on real desktop stacks, read from the screen: the overlay under a reparenting
// window manager with a compositor, a desktop shell's window deep inside a frame, the user's
// plain root colour on the overlay, and a stale virtual-root mark. The program runs as a child.
#include "desktop.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using desktops::Helper;

constexpr int kWidth = 800, kHeight = 600;
constexpr std::uint32_t kWhite = 0xFFFFFF;    // the raised top row of every block
constexpr std::uint32_t kDesk = 0x3A6EA5;     // the user's desktop colour
constexpr std::uint32_t kClient = 0x8C4020;   // another program's window

class DesktopSurface : public ::testing::Test {
 protected:
  xtest::TempHome home;
};

// Blocks on the screen: the raised top rows of the board.
bool BlocksShow(xtest::Client& client, int atLeast = 2000) {
  return xtest::WaitFor([&] {
    return desktops::CountColour(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), kWhite) > atLeast;
  });
}

int DistinctColours(const win::Image& image) {
  std::set<std::uint32_t> seen(image.pixels.begin(), image.pixels.end());
  return int(seen.size());
}

TEST_F(DesktopSurface, UnderAWindowManagerTheOverlayIsNeverFramedAndShowsTheGameBelowTheClients) {
  struct Case {
    const char* name;
    std::vector<std::string> windowManager, compositor, args;
  };
  const std::vector<Case> cases = {
      {"openbox-xcompmgr", {"openbox"}, {"xcompmgr"}, {"4"}},
      {"openbox-picom", {"openbox"}, {"picom", "--backend", "xrender", "--config", "/dev/null"}, {"4"}},
      {"openbox-overlay", {"openbox"}, {}, {"--surface", "overlay", "4"}},
      {"twm-picom", {"twm"}, {"picom", "--backend", "xrender", "--config", "/dev/null"}, {"4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    desktops::SetRootColour(client, kDesk);
    const RECT asked{420, 380, 700, 520};
    xcb_window_t other = desktops::MakeManagedWindow(client, asked, kClient);
    std::unique_ptr<Helper> wm;
    if (c.windowManager[0] == "twm") {
      // twm sets no EWMH mark: its frame around the window is the sign it runs.
      wm = std::make_unique<Helper>(c.windowManager);
      ASSERT_TRUE(xtest::WaitFor([&] { return desktops::TopLevelOf(client, other) != other; }));
    } else {
      wm = desktops::StartWindowManager(client, c.windowManager);
      ASSERT_TRUE(wm) << "the window manager did not start";
    }
    std::unique_ptr<Helper> compositor;
    if (!c.compositor.empty()) {
      compositor = desktops::StartCompositor(client, c.compositor);
      ASSERT_TRUE(compositor) << "the compositor did not start";
    }
    xtest::Program program(c.args);
    xcb_window_t overlay = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (overlay = desktops::FindOverlay(client)) != XCB_NONE; }))
        << program.Stderr();
    EXPECT_EQ(desktops::TopLevelOf(client, overlay), overlay) << "no frame around the overlay";
    EXPECT_TRUE(desktops::OverrideRedirect(client, overlay));
    EXPECT_TRUE(BlocksShow(client)) << "blocks on the screen";
    xcb_window_t frame = desktops::TopLevelOf(client, other);
    EXPECT_LT(desktops::StackIndex(client, overlay), desktops::StackIndex(client, frame))
        << "the overlay lies below the other program's frame";
    win::Image inside = client.ReadScreen(desktops::OnScreen(client, other));
    EXPECT_EQ(desktops::CountColour(inside, kClient), int(inside.pixels.size()))
        << "the other program's window shows whole";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), std::string("surface-") + c.name);
    EXPECT_TRUE(program.Alive());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST_F(DesktopSurface, ADesktopShellsWindowDeepInAFrameIsFoundAndTheIconStaysAboveIt) {
  struct Case {
    const char* name;
    std::vector<std::string> shell;
  };
  const std::vector<Case> cases = {
      {"pcmanfm", {"pcmanfm", "--desktop"}},
      {"xfdesktop", {"dbus-run-session", "xfdesktop", "--disable-wm-check"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    auto wm = desktops::StartWindowManager(client, {"openbox"});
    ASSERT_TRUE(wm);
    auto shell = desktops::StartDesktopShell(client, c.shell);
    ASSERT_TRUE(shell) << "the desktop shell did not start";
    xcb_window_t shellWindow = desktops::FindDesktopShell(client);
    xcb_window_t shellTop = desktops::TopLevelOf(client, shellWindow);
    ASSERT_NE(shellTop, shellWindow) << "the window manager framed the shell's window";
    ASSERT_GT(client.Children(shellTop).size(), 8u) << "a frame of many children";
    xtest::Program program({"4"});
    xcb_window_t overlay = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (overlay = desktops::FindOverlay(client)) != XCB_NONE; }))
        << program.Stderr();
    EXPECT_TRUE(BlocksShow(client)) << "blocks over the shell's window";
    EXPECT_GT(desktops::StackIndex(client, overlay), desktops::StackIndex(client, shellTop));
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (icon = client.WindowOf(program.Pid(), "Fennimaw")) != XCB_NONE; }));
    EXPECT_GT(desktops::StackIndex(client, icon), desktops::StackIndex(client, shellTop))
        << "the icon is above the shell's window";
    RECT iconRect = client.Geometry(icon);
    EXPECT_TRUE(xtest::WaitFor([&] { return DistinctColours(client.ReadScreen(iconRect)) > 3; }))
        << "the icon's picture shows";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), std::string("shell-") + c.name);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST_F(DesktopSurface, TheOverlayShowsWhatTheUsersRootShows) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  // Away from the board, the icon and the ball's usual path: the desktop's own background.
  const RECT plain{300, 470, 780, 540};
  {
    SCOPED_TRACE("a plain colour set as xsetroot -solid sets it, no pixmap published");
    desktops::SetRootColour(client, kDesk);
    xtest::Program program({"--surface", "overlay", "4"});
    ASSERT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; })) << program.Stderr();
    ASSERT_TRUE(BlocksShow(client));
    win::Image area = client.ReadScreen(plain);
    EXPECT_GT(desktops::CountColour(area, kDesk), int(area.pixels.size()) * 9 / 10);
    // (The icon's picture has teal of its own: it sits below the area read.)
    EXPECT_EQ(desktops::CountColour(client.ReadScreen(RECT{0, 0, kWidth, kHeight - 80}), 0x008080), 0)
        << "no colour of our own";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
  {
    SCOPED_TRACE("a published wallpaper pixmap");
    win::Image wallpaper(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wallpaper.At(x, y) = 0xFF000000u | (x / 4) << 16 | (y / 3) << 8 | 0x40;
    client.SetRootBackground(wallpaper);
    xtest::Program program({"--surface", "overlay", "4"});
    ASSERT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; })) << program.Stderr();
    ASSERT_TRUE(BlocksShow(client));
    win::Image area = client.ReadScreen(plain);
    int same = 0;
    for (int y = 0; y < area.height; ++y)
      for (int x = 0; x < area.width; ++x) same += area.At(x, y) == wallpaper.At(plain.left + x, plain.top + y);
    EXPECT_GT(same, int(area.pixels.size()) * 9 / 10);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST_F(DesktopSurface, AVirtualRootMarkNamingNoWindowIsIgnoredWithOneLine) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  desktops::SetRootColour(client, kDesk);
  xcb_window_t marked = client.MakeWindow(RECT{700, 10, 780, 60}, 0x808080);
  xcb_window_t nowhere = xcb_generate_id(client.c());  // an id no window has
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, marked, client.Atom("__SWM_VROOT"),
                      XCB_ATOM_WINDOW, 32, 1, &nowhere);
  client.Sync();
  xtest::Program program({"4"});
  EXPECT_TRUE(BlocksShow(client)) << program.Stderr();
  EXPECT_TRUE(program.Alive());
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  std::string err = program.Stderr();
  EXPECT_NE(err.find("__SWM_VROOT"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
