// The surface follows the desktop while the program runs: a compositor that starts and stops,
// a desktop shell's window that appears and goes, a virtual root that appears and goes, and a
// screen resized with RandR.
#include "desktop.h"

#include "patterns/block/block.h"
#include "patterns/block/blockstate.h"
#include "surface/surface.h"
#include "win/headless/headless.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using desktops::Helper;

// Runs against a private 800 by 600 X server and checks that the drawing surface moves to the
// right window, or takes the right size, when the desktop changes. Most tests run the whole
// program as a child and judge it from a second client, by screen pixels and window order; the
// last two install the layer in this process and have to pump its loop themselves. A test waits
// for the state before the change, makes the change, then waits for the new state, so a slow start
// is not mistaken for a result.
constexpr int kWidth = 800, kHeight = 600;
// Differs from the band's colour, so a bare desktop cannot pass for the parade.
constexpr std::uint32_t kDesk = 0x3A6EA5;
constexpr std::uint32_t kBand = 0x007F00;  // the parade's dark green band along the bottom
constexpr std::uint32_t kWhite = 0xFFFFFF;

class Changes : public ::testing::Test {
 protected:
  void TearDown() override {
    // TearDown also runs when a failed ASSERT has left the test body early. Without a game this
    // call does nothing, so tests that never start one can share the fixture.
    desktops::StopBlockGame();
    win::headless::Install();  // the x11 backend goes before its server
  }
  // Has to stay above the bus, whose socket lies in this folder: members are built in order and
  // destroyed in reverse, so the daemon ends before its folder's owner goes.
  xtest::TempHome home;
  desktops::SessionBus bus{home.Root()};  // for the desktops that want one
};

// A server of the test's own, its root a plain colour, with a window manager when one is
// named; its parts end in the order they were made, the manager first.
struct PlainDesktop {
  std::unique_ptr<xtest::XServer> server;
  std::unique_ptr<xtest::Client> client;
  std::unique_ptr<Helper> wm;
};

bool OpenPlainDesktop(PlainDesktop& desk, const std::vector<std::string>& windowManager) {
  desk.server = std::make_unique<xtest::XServer>(kWidth, kHeight);
  if (!desk.server->Running()) return false;
  desk.client = std::make_unique<xtest::Client>();
  desktops::SetRootColour(*desk.client, kDesk);
  return windowManager.empty() || (desk.wm = desktops::StartWindowManager(*desk.client, windowManager));
}

// The parade's band shows along the bottom of the screen (figures, the icon and a window
// manager's shadow stand on part of it).
bool BandShows(xtest::Client& client) {
  // Reads the screen afresh on each try. The strip holds 800 * 32 = 25600 pixels and more than 800
  // * 8 = 6400 must be green, so a quarter is enough and what stands on the band does not fail the
  // check.
  return xtest::WaitFor([&] {
    return desktops::CountColour(client.ReadScreen(RECT{0, kHeight - 32, kWidth, kHeight}), kBand) >
           kWidth * 8;
  });
}

// The icon's own picture shows where the layer placed its window: the red of its blocks in
// the cell, a white title box below (the parade draws neither; where the icon is hidden, the
// surface shows the place it leaves free for it).
bool IconPictureShows(xtest::Client& client, xcb_window_t icon) {
  const RECT at = client.Geometry(icon);
  if (at.bottom - at.top < 20) return false;
  win::Image shown = client.ReadScreen(at);
  win::Image title = client.ReadScreen(RECT{at.left, at.bottom - 14, at.right, at.bottom});
  return desktops::CountColour(shown, 0xFF0000) >= 20 &&
         desktops::CountColour(title, kWhite) > int(title.pixels.size()) / 2;
}

TEST_F(Changes, ACompositorStartedMidRunGetsTheOverlayAndOneThatStopsGivesTheRootBack) {
  struct Case {
    const char* name;
    std::vector<std::string> windowManager, compositor;
  };
  // (picom paints through the composite overlay window, which hides whatever is drawn on the
  // root; xcompmgr paints on the root itself, over it, whenever something changes.)
  const std::vector<Case> cases = {
      {"xcompmgr", {}, {"xcompmgr"}},
      {"openbox-picom", {"openbox"}, {"picom", "--backend", "xrender", "--config", "/dev/null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainDesktop desk;
    ASSERT_TRUE(OpenPlainDesktop(desk, c.windowManager));
    xtest::Client& client = *desk.client;
    xtest::Program program({"3"});
    ASSERT_TRUE(BandShows(client)) << program.Stderr();
    EXPECT_EQ(desktops::FindOverlay(client), XCB_NONE) << "no compositor: the root";
    auto compositor = desktops::StartCompositor(client, c.compositor);
    ASSERT_TRUE(compositor);
    EXPECT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; }))
        << "the overlay comes with the compositor";
    EXPECT_TRUE(BandShows(client)) << "the parade shows on the composited screen";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
                             std::string("compositor-started-") + c.name);
    compositor.reset();
    ASSERT_TRUE(xtest::WaitFor([&] { return !desktops::CompositorOwned(client); }));
    EXPECT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) == XCB_NONE; }))
        << "the root again once the compositor has gone";
    EXPECT_TRUE(BandShows(client));
    EXPECT_TRUE(program.Alive());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

// Quix's lines: its white pen's and its black pen's pixels, the icon's corner left out.
bool QuixPixel(const win::Image& shown, int x, int y, std::uint32_t& rgb) {
  rgb = shown.At(x, y) & 0xFFFFFF;
  return (rgb == kWhite || rgb == 0) && !(x < 160 && y >= kHeight - 80);
}

// Both pens' trails show (19 lines each, hundreds of pixels of each colour).
bool QuixShows(const win::Image& shown) {
  int white = 0, black = 0;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (std::uint32_t rgb; QuixPixel(shown, x, y, rgb)) ++(rgb ? white : black);
  return white > 300 && black > 300;
}

// Of the line pixels `before` showed, the share that `now` shows still.
double StillShown(const win::Image& before, const win::Image& now) {
  int drawn = 0, still = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x)
      if (std::uint32_t rgb; QuixPixel(before, x, y, rgb)) {
        ++drawn;
        still += (now.At(x, y) & 0xFFFFFF) == rgb;
      }
  return drawn ? double(still) / drawn : 1.0;
}

// Quix's trail moves on, on a plain root colour, as a compositor comes and goes: the lines
// drawn on a surface it left go (none stays on the root where the overlay shows it), an
// erasure on the overlay a compositor redirects shows the desktop, and the lines go on being
// drawn on each new surface.
TEST_F(Changes, QuixsTrailMovesOnAndLeavesNothingBehindAsACompositorComesAndGoes) {
  struct Case {
    const char* name;
    std::vector<std::string> windowManager, compositor;
    bool compositorFirst;  // there before the program, else started and ended while it runs
    bool overlayAlways = false;  // --surface overlay: the same overlay throughout
  };
  const std::vector<std::string> picom = {"picom", "--backend", "xrender", "--config", "/dev/null"};
  const std::vector<Case> cases = {
      {"openbox, picom started late", {"openbox"}, picom, false},
      {"xcompmgr started late", {}, {"xcompmgr"}, false},
      {"openbox, picom first", {"openbox"}, picom, true},
      {"the overlay forced, picom started late", {"openbox"}, picom, false, true},
  };
  const RECT screen{0, 0, kWidth, kHeight};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainDesktop desk;
    ASSERT_TRUE(OpenPlainDesktop(desk, c.windowManager));
    xtest::Client& client = *desk.client;
    std::unique_ptr<Helper> compositor;
    if (c.compositorFirst) {
      ASSERT_TRUE(compositor = desktops::StartCompositor(client, c.compositor));
    }
    xtest::Program program(c.overlayAlways ? std::vector<std::string>{"--surface", "overlay", "2"}
                                           : std::vector<std::string>{"2"});
    win::Image before;
    ASSERT_TRUE(xtest::WaitFor([&] { return QuixShows(before = client.ReadScreen(screen)); }))
        << program.Stderr();
    // After each change, once the trail has had time to move on (two seconds take it past
    // its 19 lines), hardly any of the lines shown before it, and lines on the new surface.
    auto trailMovedOn = [&](const char* change) {
      SCOPED_TRACE(change);
      win::Image now;
      EXPECT_TRUE(xtest::WaitFor([&] {
        now = client.ReadScreen(screen);
        return QuixShows(now) && StillShown(before, now) < 0.2;
      })) << "of the lines shown before, " << StillShown(before, now) << " still show";
      desktops::KeepScreenshot(now, std::string("trail-") + c.name + "-" + change);
      before = now;
    };
    if (c.compositorFirst) {
      ASSERT_NE(desktops::FindOverlay(client), XCB_NONE);
      trailMovedOn("on the overlay");
    } else {
      ASSERT_TRUE(compositor = desktops::StartCompositor(client, c.compositor));
      ASSERT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; }));
      trailMovedOn("compositor started");
      compositor.reset();
      ASSERT_TRUE(xtest::WaitFor([&] {
        return c.overlayAlways ? !desktops::CompositorOwned(client) : desktops::FindOverlay(client) == XCB_NONE;
      }));
      trailMovedOn("compositor ended");
    }
    EXPECT_TRUE(program.Alive());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST_F(Changes, ADesktopShellStartedLaterGetsTheOverlayAboveItAndItsGoingGivesTheRootBack) {
  struct Case {
    const char* name;
    std::vector<std::string> windowManager, shell;  // no shell: a window of the test's own
  };
  const std::vector<Case> cases = {
      {"a shell's window", {}, {}},
      {"pcmanfm under openbox", {"openbox"}, {"pcmanfm", "--desktop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainDesktop desk;
    ASSERT_TRUE(OpenPlainDesktop(desk, c.windowManager));
    xtest::Client& client = *desk.client;
    std::unique_ptr<Helper> shellProgram;
    xtest::Program program({"3"});
    ASSERT_TRUE(BandShows(client)) << program.Stderr();
    xcb_window_t shell = XCB_NONE;
    if (c.shell.empty()) {
      shell = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x204060, false);
      client.SetAtoms(shell, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
      client.Map(shell);
    } else {
      ASSERT_TRUE(shellProgram = desktops::StartDesktopShell(client, c.shell));
      shell = desktops::TopLevelOf(client, desktops::FindDesktopShell(client));
    }
    xcb_window_t overlay = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (overlay = desktops::FindOverlay(client)) != XCB_NONE; }))
        << "the overlay comes with the shell's window";
    EXPECT_TRUE(BandShows(client)) << "the parade shows over the shell's window";
    EXPECT_TRUE(xtest::WaitFor([&] {
      return desktops::StackIndex(client, overlay) > desktops::StackIndex(client, shell);
    }));
    xcb_window_t icon = client.WindowOf(program.Pid(), "Fennimaw");
    ASSERT_NE(icon, XCB_NONE);
    EXPECT_TRUE(xtest::WaitFor([&] {
      return desktops::StackIndex(client, icon) > desktops::StackIndex(client, overlay);
    })) << "the icon above the new surface";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
                             std::string("shell-started-") + (c.shell.empty() ? "window" : c.shell[0]));
    if (c.shell.empty()) client.Unmap(shell);
    else shellProgram.reset();
    EXPECT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) == XCB_NONE; }))
        << "the root again once the shell's window has gone";
    EXPECT_TRUE(BandShows(client));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST_F(Changes, UnderACompositorAShellStartedLaterLendsTheOverlayItsPicture) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  desktops::SetRootColour(client, kDesk);
  // Here the compositor is up before the program, so the overlay is there from the start and only
  // what it shows has to change.
  auto compositor = desktops::StartCompositor(client, {"picom", "--backend", "xrender", "--config", "/dev/null"});
  ASSERT_TRUE(compositor);
  xtest::Program program({"3"});
  ASSERT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; })) << program.Stderr();
  // Ends at row 500, well above the band's strip, which starts at 600 - 32 = 568.
  const RECT plain{300, 300, 780, 500};
  EXPECT_TRUE(xtest::WaitFor([&] {
    // One image serves both the count and the size. All 480 * 200 = 96000 pixels must have the
    // colour, so a single one painted otherwise keeps the wait going.
    win::Image shown = client.ReadScreen(plain);
    return desktops::CountColour(shown, kDesk) == int(shown.pixels.size());
  })) << "the root's own colour first";
  // Unlike the root's colour, so the old background still showing cannot pass as the shell's.
  constexpr std::uint32_t kShell = 0x5A3A6E;
  xcb_window_t shell = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, kShell, false);
  client.SetAtoms(shell, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  client.Map(shell);
  xcb_window_t overlay = desktops::FindOverlay(client);
  ASSERT_TRUE(xtest::WaitFor([&] {
    return desktops::StackIndex(client, overlay) > desktops::StackIndex(client, shell);
  })) << "the overlay goes above the shell's window";
  // Stacking alone does not prove the picture: an overlay above the shell that kept the old root
  // colour would pass the check before and fail this one.
  EXPECT_TRUE(xtest::WaitFor([&] {
    win::Image shown = client.ReadScreen(plain);
    return desktops::CountColour(shown, kShell) == int(shown.pixels.size());
  })) << "and shows the shell's picture";
  EXPECT_TRUE(BandShows(client));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

TEST_F(Changes, AWindowLoweredBelowTheOverlayGetsItBackBelow) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  desktops::SetRootColour(client, kDesk);
  auto compositor = desktops::StartCompositor(client, {"xcompmgr"});
  ASSERT_TRUE(compositor);
  xtest::Program program({"3"});
  xcb_window_t overlay = XCB_NONE;
  ASSERT_TRUE(xtest::WaitFor([&] { return (overlay = desktops::FindOverlay(client)) != XCB_NONE; }))
      << program.Stderr();
  constexpr std::uint32_t kOther = 0x8C4020;
  const RECT other{300, 200, 500, 350};
  xcb_window_t w = client.MakeWindow(other, kOther);
  // With no sibling named, this mode puts the window at the very bottom of the stack, below the
  // overlay, which then has to go lower still.
  std::uint32_t bottom[] = {XCB_STACK_MODE_BELOW};
  xcb_configure_window(client.c(), w, XCB_CONFIG_WINDOW_STACK_MODE, bottom);
  // Makes sure the server has handled the restacking before the order is looked at.
  client.Sync();
  EXPECT_TRUE(xtest::WaitFor([&] {
    return desktops::StackIndex(client, overlay) < desktops::StackIndex(client, w);
  })) << "the overlay goes back below the window";
  // The whole 200 by 150 window, 30000 pixels, must show its own colour, so an overlay covering
  // even a part of it fails.
  EXPECT_TRUE(xtest::WaitFor([&] {
    win::Image shown = client.ReadScreen(other);
    return desktops::CountColour(shown, kOther) == int(shown.pixels.size());
  })) << "the window shows whole";
  EXPECT_TRUE(BandShows(client));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

// A window manager a table of cases starts, by the name its messages give it.
struct ManagerCase {
  const char* name;
  std::vector<std::string> windowManager;
};

// A compositing window manager that starts with the program: the overlay made as it starts
// compositing hides none of its windows. (KWin's compositor paints the windows it does not
// manage above all it manages, so the overlay there is a desktop window it manages; an
// override-redirect one hid every window.)
TEST_F(Changes, UnderACompositingWindowManagerStartingWithItTheOverlayHidesNoWindow) {
  const std::vector<ManagerCase> cases = {
      {"kwin", {"kwin_x11", "--replace"}},
      {"mutter", {"mutter", "--x11", "--replace"}},
      {"xfwm4", {"xfwm4", "--compositor=on", "--replace"}},
      {"muffin", {"muffin", "--x11", "--replace", "--sm-disable"}},
      {"marco", {"marco", "--composite", "--replace", "--sm-disable"}},
  };
  for (const ManagerCase& c : cases) {
    SCOPED_TRACE(c.name);
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    desktops::SetRootColour(client, kDesk);
    constexpr std::uint32_t kOther = 0x8C4020;
    const RECT asked{420, 380, 700, 520};
    xcb_window_t other = desktops::MakeManagedWindow(client, asked, kOther);
    auto wm = desktops::StartWindowManager(client, c.windowManager);
    ASSERT_TRUE(wm);
    ASSERT_TRUE(xtest::WaitFor([&] { return desktops::TopLevelOf(client, other) != other; }));
    xtest::Program program({"3"});
    ASSERT_TRUE(xtest::WaitFor([&] { return desktops::CompositorOwned(client); }));
    ASSERT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; })) << program.Stderr();
    EXPECT_TRUE(BandShows(client));
    // (Where the manager put it, give or take its frame: most of the place asked for.)
    EXPECT_TRUE(xtest::WaitFor([&] {
      win::Image inside = client.ReadScreen(asked);
      return desktops::CountColour(inside, kOther) > int(inside.pixels.size()) / 2;
    })) << "the other program's window shows";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
                             std::string("compositing-wm-") + c.name);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

// A compositing window manager that comes after the program (a session whose manager starts
// late, the desktop shell's window already there, so the overlay too), one that replaces it
// mid-run (xfwm4 --replace), and its end: the overlay is made again as each needs it, and the
// other program's window and the icon stay above the pattern.
TEST_F(Changes, ACompositingWindowManagerStartedLateOrReplacedKeepsTheWindowsAboveThePattern) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  desktops::SetRootColour(client, kDesk);
  xcb_window_t shell = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x204060, false);
  client.SetAtoms(shell, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  client.Map(shell);
  constexpr std::uint32_t kOther = 0x8C4020;
  const RECT asked{420, 300, 700, 460};
  xcb_window_t other = desktops::MakeManagedWindow(client, asked, kOther);
  xtest::Program program({"3"});
  ASSERT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; })) << "over the shell's window";
  ASSERT_TRUE(BandShows(client)) << program.Stderr();
  auto windowAndIconShow = [&] {
    win::Image inside = client.ReadScreen(asked);
    xcb_window_t icon = client.WindowOf(program.Pid(), "Fennimaw");
    return desktops::CountColour(inside, kOther) > int(inside.pixels.size()) / 2 && icon != XCB_NONE &&
           IconPictureShows(client, icon);
  };
  const std::vector<std::vector<std::string>> managers = {
      {"xfwm4", "--compositor=on"},
      {"xfwm4", "--compositor=on", "--replace"},
  };
  auto check = [&] {
    xtest::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        client.c(),
        xcb_get_property(client.c(), 0, client.Root(), client.Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    return r && xcb_get_property_value_length(r.get()) == 4 ? *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()))
                                                            : xcb_window_t(XCB_NONE);
  };
  std::vector<std::unique_ptr<Helper>> running;
  for (const std::vector<std::string>& argv : managers) {
    SCOPED_TRACE(argv.back());
    const xcb_window_t checkBefore = check();
    running.push_back(std::make_unique<Helper>(argv));
    ASSERT_TRUE(xtest::WaitFor([&] {
      xcb_window_t now = check();
      return now != XCB_NONE && now != checkBefore && desktops::CompositorOwned(client) &&
             desktops::TopLevelOf(client, other) != other;
    })) << "the window manager took over and framed the other window";
    // The manager paints what it does not manage above all it does: it keeps the overlay.
    EXPECT_TRUE(xtest::WaitFor([&] {
      xcb_window_t overlay = desktops::FindOverlay(client);
      return overlay != XCB_NONE && !desktops::OverrideRedirect(client, overlay);
    })) << "the overlay made again as a window the manager keeps";
    EXPECT_TRUE(xtest::WaitFor([&] { return windowAndIconShow() && BandShows(client); }))
        << "the other program's window and the icon show above the parade";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
                             std::string("late-wm-") + std::to_string(running.size()));
  }
  SCOPED_TRACE("the window manager ended");
  running.clear();
  ASSERT_TRUE(xtest::WaitFor([&] { return !desktops::CompositorOwned(client); }));
  EXPECT_TRUE(xtest::WaitFor([&] {
    xcb_window_t overlay = desktops::FindOverlay(client);
    return overlay != XCB_NONE && desktops::OverrideRedirect(client, overlay) && windowAndIconShow() &&
           BandShows(client);
  })) << "an overlay of our own over the shell's window again, the window and the icon above it";
  EXPECT_TRUE(program.Alive());
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

// On bare X, a compositing window manager that starts after the program: the icon, mapped
// before the manager came, shows on the composited screen as it would had the manager been
// there first. (xfwm4 painted a window it found mapped as it started below the overlay's
// frame it made later, whatever the X stacking: the icon vanished.)
TEST_F(Changes, ACompositingWindowManagerStartedLateOnBareXShowsTheIcon) {
  const std::vector<ManagerCase> cases = {
      {"xfwm4", {"xfwm4", "--compositor=on"}},
      {"marco", {"marco", "--composite", "--replace", "--sm-disable"}},
  };
  for (const ManagerCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlainDesktop desk;
    ASSERT_TRUE(OpenPlainDesktop(desk, {}));
    xtest::Client& client = *desk.client;
    xtest::Program program({"3"});
    ASSERT_TRUE(BandShows(client)) << program.Stderr();
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (icon = client.WindowOf(program.Pid(), "Fennimaw")) != XCB_NONE; }));
    ASSERT_TRUE(xtest::WaitFor([&] { return IconPictureShows(client, icon); })) << "the icon before the manager";
    auto wm = desktops::StartWindowManager(client, c.windowManager);
    ASSERT_TRUE(wm);
    ASSERT_TRUE(xtest::WaitFor([&] { return desktops::CompositorOwned(client) && desktops::FindOverlay(client) != XCB_NONE; }))
        << "the overlay comes with the compositor";
    EXPECT_TRUE(xtest::WaitFor([&] { return IconPictureShows(client, icon) && BandShows(client); }))
        << "the icon shows above the parade on the composited screen";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), std::string("late-cm-icon-") + c.name);
    EXPECT_TRUE(program.Alive());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST_F(Changes, AVirtualRootThatAppearsAndGoesIsFollowed) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  ASSERT_TRUE(desktops::InstallX11());
  EXPECT_EQ(win::x11::SurfaceWindow(), client.Root());
  xcb_window_t vroot = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x305030, false);
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, vroot, client.Atom("__SWM_VROOT"),
                      XCB_ATOM_WINDOW, 32, 1, &vroot);
  const RECT inside{60, 300, 220, 400};
  client.MakeWindow(inside, 0x808080, true, vroot);
  client.Map(vroot);
  EXPECT_TRUE(desktops::PumpUntil([&] { return win::x11::SurfaceWindow() == vroot; }));
  EXPECT_TRUE(desktops::PumpUntil([&] {
    std::vector<RECT> listed = desktops::ForeignRects();
    return listed.size() == 1 && listed[0] == inside;
  })) << "the virtual root's children are the windows, the virtual root itself is none";
  client.Destroy(vroot);
  EXPECT_TRUE(desktops::PumpUntil([&] { return win::x11::SurfaceWindow() == client.Root(); }));
  EXPECT_TRUE(desktops::PumpUntil([&] { return desktops::ForeignRects().empty(); }));

  SCOPED_TRACE("a mark set on a window already there, and taken away");
  xcb_window_t later = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x305030);
  client.MakeWindow(inside, 0x808080, true, later);
  EXPECT_TRUE(desktops::PumpUntil([&] { return desktops::ForeignRects().size() == 1; }));
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, later, client.Atom("__SWM_VROOT"),
                      XCB_ATOM_WINDOW, 32, 1, &later);
  client.Sync();
  EXPECT_TRUE(desktops::PumpUntil([&] { return win::x11::SurfaceWindow() == later; }));
  // What was drawn on it goes with the mark: the window stays on the screen.
  const RECT drawn{300, 100, 340, 140};
  HDC dc = GetDC(GetDesktopWindow());
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(dc, &drawn, brush);
  DeleteObject(brush);
  ReleaseDC(GetDesktopWindow(), dc);
  desktops::SyncLayer();
  EXPECT_EQ(desktops::CountColour(client.ReadScreen(drawn), 0xFF00FF), 40 * 40);
  xcb_delete_property(client.c(), later, client.Atom("__SWM_VROOT"));
  client.Sync();
  EXPECT_TRUE(desktops::PumpUntil([&] { return win::x11::SurfaceWindow() == client.Root(); }));
  desktops::SyncLayer();
  EXPECT_EQ(desktops::CountColour(client.ReadScreen(drawn), 0x305030), 40 * 40)
      << "the window's own background where it was drawn on";
}

TEST_F(Changes, AScreenResizedWithRandRIsMeasuredAgain) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  // Xvfb's largest size is the one it started with: shrink first, grow while the program runs.
  auto resize = [&](int w, int h) {
    Helper xrandr({"xrandr", "--fb", std::to_string(w) + "x" + std::to_string(h)});
    // The exit code is ignored; the root's geometry below decides whether the resize worked.
    xrandr.Wait();  // shrinking below the output's mode fails on the CRTC, not on the screen
    return xtest::WaitFor([&] { return client.Geometry(client.Root()) == (RECT{0, 0, w, h}); });
  };
  // Shrunk before the layer is installed, so that it first measures 640 by 480 and the later
  // growth is a real change.
  ASSERT_TRUE(resize(640, 480));
  ASSERT_TRUE(desktops::InstallX11("root"));
  RECT desk;
  GetClientRect(GetDesktopWindow(), &desk);
  EXPECT_EQ(desk, (RECT{0, 0, 640, 480}));
  ASSERT_TRUE(resize(kWidth, kHeight));
  // The size is written to the outer variable, so a failure prints the last one seen.
  EXPECT_TRUE(desktops::PumpUntil([&] {
    GetClientRect(GetDesktopWindow(), &desk);
    return desk == RECT{0, 0, kWidth, kHeight};
  })) << desk.right << "x" << desk.bottom;
  // The bottom left corner is far from the strip at the top right that is read below.
  desktops::MovePointer(client, 5, 595);
  desktops::StartBlockGame();
  int rightmost = 0;
  for (const BlockRect& b : GetBlockState().BlockTable) rightmost = std::max<int>(rightmost, b.right);
  // The old screen ended at 640, so an edge beyond 760 cannot come from a board laid for the old
  // width.
  EXPECT_GT(rightmost, 760) << "the board spans the new width";
  // The layer draws on its own connection and the client reads on another, so the drawing must
  // have reached the server before the screen is read.
  desktops::SyncLayer();
  EXPECT_GT(desktops::CountColour(client.ReadScreen(RECT{640, 0, kWidth, 200}), kWhite), 500)
      << "blocks beyond the old width";
  // The game ends before the surface it was started on is replaced.
  desktops::StopBlockGame();

  SCOPED_TRACE("the overlay follows the size");
  ASSERT_TRUE(desktops::InstallX11("overlay"));
  xcb_window_t overlay = win::x11::SurfaceWindow();
  EXPECT_EQ(client.Geometry(overlay), (RECT{0, 0, kWidth, kHeight}));
  ASSERT_TRUE(resize(640, 480));
  // Both sizes must be right in the same turn. The overlay's id was taken before the resize, so
  // the same window has to be resized; a new one in its place would not pass.
  EXPECT_TRUE(desktops::PumpUntil([&] {
    GetClientRect(GetDesktopWindow(), &desk);
    return desk == RECT{0, 0, 640, 480} && client.Geometry(overlay) == RECT{0, 0, 640, 480};
  }));
}

}  // namespace
