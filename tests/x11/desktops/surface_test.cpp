// The surface on real desktop stacks, read from the screen: the overlay under a reparenting
// window manager with a compositor, a desktop shell's window deep inside a frame, the user's
// plain root colour on the overlay, and a stale virtual-root mark. The program runs as a child.
#include "desktop.h"

#include "win/headless/headless.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using desktops::Helper;

// Every server in these tests is started at this size, and the rectangles below are laid out for
// it. Change it and they have to move too.
constexpr int kWidth = 800, kHeight = 600;
constexpr std::uint32_t kWhite = 0xFFFFFF;    // the raised top row of every block
constexpr std::uint32_t kDesk = 0x3A6EA5;     // the user's desktop colour
constexpr std::uint32_t kClient = 0x8C4020;   // another program's window

// Members are built in the order declared, so home has to stand before bus, which takes
// home.Root(). On the way out the bus goes first, while its folder is still there.
class DesktopSurface : public ::testing::Test {
 protected:
  xtest::TempHome home;
  desktops::SessionBus bus{home.Root()};  // for the desktops that want one
};

// Blocks on the screen: the raised top rows of the board.
bool BlocksShow(xtest::Client& client, int atLeast = 2000) {
  // Polls because the program paints some time after its window appears. It counts pixels of the
  // composed screen, so blocks hidden under another window do not help to pass the threshold.
  return xtest::WaitFor([&] {
    return desktops::CountColour(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), kWhite) > atLeast;
  });
}

int DistinctColours(const win::Image& image) {
  // A flat fill gives 1 however large the window is, and an image without pixels gives 0. The
  // callers ask for more than 3 to tell a painted icon from an empty window.
  std::set<std::uint32_t> seen(image.pixels.begin(), image.pixels.end());
  return int(seen.size());
}

TEST_F(DesktopSurface, UnderAWindowManagerTheOverlayIsNeverFramedAndShowsTheGameBelowTheClients) {
  struct Case {
    const char* name;
    std::vector<std::string> windowManager, compositor, args;
    bool unmanaged = true;  // the overlay is override-redirect (not where KWin composites)
  };
  // A row that leaves out the last field keeps unmanaged at true; only the kwin row turns it off.
  // An empty compositor list means that no separate compositor is started.
  const std::vector<Case> cases = {
      {"openbox-xcompmgr", {"openbox"}, {"xcompmgr"}, {"4"}},
      {"openbox-picom", {"openbox"}, {"picom", "--backend", "xrender", "--config", "/dev/null"}, {"4"}},
      {"openbox-overlay", {"openbox"}, {}, {"--surface", "overlay", "4"}},
      {"twm-picom", {"twm"}, {"picom", "--backend", "xrender", "--config", "/dev/null"}, {"4"}},
      {"kwin", {"kwin_x11", "--replace"}, {}, {"4"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server, so no window or property is left over from the case before. It
    // is declared first and so destroyed last, after the client, the helpers and the program that
    // use it.
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    desktops::SetRootColour(client, kDesk);
    // A 280x140 window low on the screen. It exists before the window manager starts, so the
    // manager has to adopt it, and a frame around it later shows that it did.
    const RECT asked{420, 380, 700, 520};
    xcb_window_t other = desktops::MakeManagedWindow(client, asked, kClient);
    std::unique_ptr<Helper> wm;
    if (c.windowManager[0] == "twm") {
      // twm sets no EWMH mark: its frame around the window is the sign it runs.
      wm = std::make_unique<Helper>(c.windowManager);
      // TopLevelOf gives the window itself while it is a direct child of the root. Once twm has
      // reparented it the answer is the frame, so the two ids differ.
      ASSERT_TRUE(xtest::WaitFor([&] { return desktops::TopLevelOf(client, other) != other; }));
    } else {
      wm = desktops::StartWindowManager(client, c.windowManager);
      ASSERT_TRUE(wm) << "the window manager did not start";
    }
    // Declared outside the if so that the process lives to the end of the case. It stays null
    // where the row names no compositor.
    std::unique_ptr<Helper> compositor;
    if (!c.compositor.empty()) {
      compositor = desktops::StartCompositor(client, c.compositor);
      ASSERT_TRUE(compositor) << "the compositor did not start";
    }
    // Here the window manager does the compositing itself, and may take that role only after it
    // has started. Waiting keeps the program from starting on a desktop that is not composited
    // yet.
    if (!c.unmanaged) {
      ASSERT_TRUE(xtest::WaitFor([&] { return desktops::CompositorOwned(client); }));
    }
    xtest::Program program(c.args);
    xcb_window_t overlay = XCB_NONE;
    // The lambda stores the id as it tests it, so overlay holds the window found once the wait
    // succeeds.
    ASSERT_TRUE(xtest::WaitFor([&] { return (overlay = desktops::FindOverlay(client)) != XCB_NONE; }))
        << program.Stderr();
    if (c.unmanaged) {
      EXPECT_EQ(desktops::TopLevelOf(client, overlay), overlay) << "no frame around the overlay";
      EXPECT_TRUE(desktops::OverrideRedirect(client, overlay));
    }
    EXPECT_EQ(desktops::InputRectangles(client, overlay), 0) << "clicks pass through";
    EXPECT_TRUE(BlocksShow(client)) << "blocks on the screen";
    xcb_window_t frame = desktops::TopLevelOf(client, other);
    // Stacking order compares only among children of the root, so both sides go through
    // TopLevelOf. That matters for the overlay as well, since the kwin case does not require it to
    // be unframed. A lower index lies further down.
    EXPECT_LT(desktops::StackIndex(client, desktops::TopLevelOf(client, overlay)),
              desktops::StackIndex(client, frame))
        << "the overlay lies below the other program's frame";
    // Every pixel must have the client's colour, so a single block or ball pixel drawn over it
    // fails. It is polled because a compositor may show the final picture a little later.
    EXPECT_TRUE(xtest::WaitFor([&] {
      win::Image inside = client.ReadScreen(desktops::OnScreen(client, other));
      return desktops::CountColour(inside, kClient) == int(inside.pixels.size());
    })) << "the other program's window shows whole";
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (icon = client.WindowOf(program.Pid(), "Fennimaw")) != XCB_NONE; }));
    EXPECT_TRUE(xtest::WaitFor([&] { return DistinctColours(client.ReadScreen(client.Geometry(icon))) > 3; }))
        << "the icon's picture shows";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), std::string("surface-") + c.name);
    EXPECT_TRUE(program.Alive());
    // An exit code of 0 after SIGTERM shows that the program handled the signal and ended in
    // order, as the default action would have killed it.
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
      {"xfdesktop", {"xfdesktop", "--disable-wm-check"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    desktops::SetRootColour(client, kDesk);  // not what the shell shows
    auto wm = desktops::StartWindowManager(client, {"openbox"});
    ASSERT_TRUE(wm);
    auto shell = desktops::StartDesktopShell(client, c.shell);
    ASSERT_TRUE(shell) << "the desktop shell did not start";
    // What the desktop shows away from the board, the icon and the ball's usual path, once
    // the shell has painted it.
    const RECT plain{300, 470, 780, 540};
    win::Image desk;
    // Settled means two reads in a row are equal and hold no pixel of the root colour. The second
    // condition is needed because a root not yet painted over would hold still too. The first pass
    // compares with an empty image and cannot succeed. desk is assigned on each pass, so it ends
    // as the reference picture for the comparison below.
    ASSERT_TRUE(xtest::WaitFor([&] {
      win::Image again = client.ReadScreen(plain);
      bool settled = again.pixels == desk.pixels && desktops::CountColour(again, kDesk) == 0;
      desk = again;
      return settled;
    })) << "the shell paints its window";
    xcb_window_t shellWindow = desktops::FindDesktopShell(client);
    xcb_window_t shellTop = desktops::TopLevelOf(client, shellWindow);
    ASSERT_NE(shellTop, shellWindow) << "the window manager framed the shell's window";
    // This checks the setup, not the program: with only a few children in the frame, the search
    // for the shell's window would not be put to the test.
    ASSERT_GT(client.Children(shellTop).size(), 8u) << "a frame of many children";
    xtest::Program program({"4"});
    xcb_window_t overlay = XCB_NONE;
    ASSERT_TRUE(xtest::WaitFor([&] { return (overlay = desktops::FindOverlay(client)) != XCB_NONE; }))
        << program.Stderr();
    EXPECT_TRUE(BlocksShow(client)) << "blocks over the shell's window";
    {
      win::Image shown = client.ReadScreen(plain);
      int same = 0;
      // Each comparison adds 0 or 1. The area is 480x70, 33600 pixels, so more than 30240 must
      // match; the rest leaves room for a ball that strays into it.
      for (std::size_t i = 0; i < shown.pixels.size(); ++i) same += shown.pixels[i] == desk.pixels[i];
      EXPECT_GT(same, int(shown.pixels.size()) * 9 / 10) << "the overlay shows what the shell showed";
    }
    // The shell is compared by its frame, because the frame is what stacks among the root's
    // children. The overlay and the icon are looked up by their own ids.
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
    SCOPED_TRACE("a plain colour set with xsetroot -solid, no pixmap published");
    // Waiting for xsetroot to exit ensures the colour is set before the program starts. The text
    // is the same colour as kDesk, which is what the area is counted for.
    ASSERT_EQ(Helper({"xsetroot", "-solid", "#3A6EA5"}).Wait(), 0);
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
    // Red steps every 4 columns and green every 3 rows, both up to 199, so they fit in a byte. A
    // wallpaper drawn at a wrong offset therefore shows as different pixels. At (300, 470) red is
    // 75 and green 156, which gives 0xFF4B9C40.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wallpaper.At(x, y) = 0xFF000000u | (x / 4) << 16 | (y / 3) << 8 | 0x40;
    client.SetRootBackground(wallpaper);
    // The order matters: the first pass uses the property as SetRootBackground left it, and the
    // second takes it away and publishes the same pixmap under the other name.
    for (const char* published : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
      SCOPED_TRACE(published);
      if (std::string(published) == "ESETROOT_PMAP_ID") {
        // Only Esetroot's name for the pixmap, and a root colour of its own that is not it.
        xtest::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            client.c(),
            xcb_get_property(client.c(), 1, client.Root(), client.Atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 0, 1),
            nullptr));
        // The argument 1 in the request above deletes the property once it has been read whole, so
        // the old name is gone after this reply. Four bytes are one 32-bit id; a failed request
        // gives a null reply.
        ASSERT_TRUE(r && xcb_get_property_value_length(r.get()) == 4);
        xcb_pixmap_t pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(r.get()));
        xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, client.Root(), client.Atom(published),
                            XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        // With the root's own background now a plain colour, the wallpaper can reach the overlay
        // only through the published pixmap.
        desktops::SetRootColour(client, kDesk);
      }
      xtest::Program program({"--surface", "overlay", "4"});
      ASSERT_TRUE(xtest::WaitFor([&] { return desktops::FindOverlay(client) != XCB_NONE; })) << program.Stderr();
      ASSERT_TRUE(BlocksShow(client));
      win::Image area = client.ReadScreen(plain);
      int same = 0;
      // The area's (0, 0) is the wallpaper's (300, 470), so the offset of plain is added before
      // comparing.
      for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) same += area.At(x, y) == wallpaper.At(plain.left + x, plain.top + y);
      EXPECT_GT(same, int(area.pixels.size()) * 9 / 10);
      program.Signal(SIGTERM);
      EXPECT_EQ(program.Wait(), 0);
    }
  }
}

TEST_F(DesktopSurface, AVirtualRootMarkNamingNoWindowIsIgnoredWithOneLine) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  desktops::SetRootColour(client, kDesk);
  xcb_window_t marked = client.MakeWindow(RECT{700, 10, 780, 60}, 0x808080);
  // xcb_generate_id only reserves a number on the client's side. No window is created with it, so
  // the server answers a request on it with an error.
  xcb_window_t nowhere = xcb_generate_id(client.c());  // an id no window has
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, marked, client.Atom("__SWM_VROOT"),
                      XCB_ATOM_WINDOW, 32, 1, &nowhere);
  // Requests wait in the connection's buffer until sent. Without this the program could start
  // before the mark is on the server, and the test would prove nothing.
  client.Sync();
  xtest::Program program({"4"});
  EXPECT_TRUE(BlocksShow(client)) << program.Stderr();
  EXPECT_TRUE(program.Alive());
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  // Read after the program has ended, so the count of newlines covers all it wrote, its shutdown
  // included.
  std::string err = program.Stderr();
  EXPECT_NE(err.find("__SWM_VROOT"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(DesktopSurface, OnAVirtualRootTheIconShowsAboveIt) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  // Created unmapped, so the mark is in place before the window shows. Unlike the stale mark in
  // the test above, this one names a window that exists: itself.
  xcb_window_t vroot = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x305030, false);
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, vroot, client.Atom("__SWM_VROOT"),
                      XCB_ATOM_WINDOW, 32, 1, &vroot);
  client.Map(vroot);
  xtest::Program program({"4"});
  EXPECT_TRUE(BlocksShow(client)) << program.Stderr();
  xcb_window_t icon = XCB_NONE;
  ASSERT_TRUE(xtest::WaitFor([&] { return (icon = client.WindowOf(program.Pid(), "Fennimaw")) != XCB_NONE; }));
  // The icon can exist before it has reached its place in the stack, so the order is polled rather
  // than read once.
  EXPECT_TRUE(xtest::WaitFor([&] {
    return desktops::StackIndex(client, icon) > desktops::StackIndex(client, vroot);
  })) << "the icon above the virtual root";
  RECT iconRect = client.Geometry(icon);
  EXPECT_TRUE(xtest::WaitFor([&] { return DistinctColours(client.ReadScreen(iconRect)) > 3; }))
      << "the icon's picture shows";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

// The layer in this process: what it lists as the other programs' windows.
class DesktopWalls : public ::testing::Test {
 protected:
  // Runs after the body's locals, the server among them, are gone, and also when an ASSERT left
  // the body early. Tests that follow in this process find the headless backend again.
  void TearDown() override { win::headless::Install(); }
  xtest::TempHome home;
  desktops::SessionBus bus{home.Root()};  // for the desktops that want one
};

// Takes a fresh list on each call and wants all four sides equal, so a wall that is off by a
// border's width does not count.
bool Listed(const RECT& rc) {
  std::vector<RECT> listed = desktops::ForeignRects();
  return std::find(listed.begin(), listed.end(), rc) != listed.end();
}

TEST_F(DesktopWalls, UnderOpenboxAndItsShellTheFramesAreTheWallsAndTheShellIsNone) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  xcb_window_t before = desktops::MakeManagedWindow(client, RECT{100, 300, 300, 420}, kClient);
  auto wm = desktops::StartWindowManager(client, {"openbox"});
  ASSERT_TRUE(wm);
  auto shell = desktops::StartDesktopShell(client, {"pcmanfm", "--desktop"});
  ASSERT_TRUE(shell);
  // The frame must be there before the layer is installed, or this window would be seen going into
  // it and both windows would test the same path.
  ASSERT_TRUE(xtest::WaitFor([&] { return desktops::TopLevelOf(client, before) != before; }));
  ASSERT_TRUE(desktops::InstallX11());
  EXPECT_TRUE(win::x11::UsesOverlay());
  // One framed before the layer started (found through the manager's list), one after (seen
  // going into its frame).
  xcb_window_t after = desktops::MakeManagedWindow(client, RECT{450, 100, 650, 250}, kClient);
  ASSERT_TRUE(xtest::WaitFor([&] { return desktops::TopLevelOf(client, after) != after; }));
  for (xcb_window_t w : {before, after}) {
    xcb_window_t frame = desktops::TopLevelOf(client, w);
    RECT rc = client.Geometry(frame);
    SCOPED_TRACE(::testing::Message() << "frame " << rc.left << "," << rc.top << " " << rc.right << "," << rc.bottom);
    // PumpUntil, not WaitFor: the layer lives in this process, and its list changes only as its
    // events are handled here.
    EXPECT_TRUE(desktops::PumpUntil([&] { return Listed(rc); }));
  }
  RECT shellFrame = client.Geometry(desktops::TopLevelOf(client, desktops::FindDesktopShell(client)));
  EXPECT_FALSE(Listed(shellFrame)) << "the shell's window is no wall";
  // (openbox's own 1x1 window off the screen is listed too, as any mapped window is.)
  std::vector<RECT> listed = desktops::ForeignRects();
  // A window wholly left of or above the screen has its right or bottom at 0 or less and is left
  // out. The two that remain are the frames of before and after.
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const RECT& r) { return r.right > 0 && r.bottom > 0; }), 2);
}

TEST_F(DesktopWalls, AFramesClientIsFoundAtAnyDepthAndItsDrawnExtentsAreTheWall) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  // A frame window wider than what its manager draws (invisible borders to resize by), the
  // client two levels down under a pile of decorations, as _NET_FRAME_EXTENTS tells.
  xcb_window_t frame = client.MakeWindow(RECT{100, 100, 400, 300}, 0x404040);
  // Thirty small siblings, all made before inner, so a search that looks only at a frame's first
  // few children misses the client.
  for (int i = 0; i < 30; ++i) client.MakeWindow(RECT{i, 0, i + 2, 2}, 0x505050, true, frame);
  xcb_window_t inner = client.MakeWindow(RECT{10, 20, 290, 190}, 0x606060, true, frame);
  xcb_window_t app = client.MakeWindow(RECT{10, 20, 270, 160}, kClient, false, inner);
  // The order is left, right, top, bottom, so 25 is the title bar's height.
  client.SetCardinals(app, "_NET_FRAME_EXTENTS", {5, 5, 25, 5});
  // WM_STATE marks the window as a managed client: state 1 is normal, and 0 means no icon window.
  // The temporary vector lives until the end of the statement, by which time xcb has copied the
  // data.
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, app, client.Atom("WM_STATE"),
                      client.Atom("WM_STATE"), 32, 2, std::vector<std::uint32_t>{1, 0}.data());
  client.Map(app);
  // A desktop shell's window as deep in another frame.
  xcb_window_t shellFrame = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x101010, false);
  for (int i = 0; i < 30; ++i) client.MakeWindow(RECT{i, 0, i + 2, 2}, 0x505050, true, shellFrame);
  xcb_window_t shellInner = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x101010, true, shellFrame);
  xcb_window_t shell = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x204060, false, shellInner);
  client.SetAtoms(shell, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  client.Map(shell);
  client.Map(shellFrame);
  // The shell's frame was created later and so lies on top, covering the whole screen. Raising
  // this one puts the client's frame back in view.
  client.Raise(frame);
  ASSERT_TRUE(desktops::InstallX11());
  EXPECT_TRUE(win::x11::UsesOverlay()) << "the shell's window covers the root";
  // The client's outer box at (100+10+10, 100+20+20), grown by the drawn extents.
  const RECT drawn{120 - 5, 140 - 25, 120 + 260 + 5, 140 + 140 + 5};
  // The client is 260x140, so drawn comes to (115, 115, 385, 285), well inside the frame window's
  // (100, 100, 400, 300). An exact match therefore tells the two apart.
  EXPECT_TRUE(desktops::PumpUntil([&] { return Listed(drawn); }));
  EXPECT_EQ(desktops::ForeignRects().size(), 1u) << "neither the frame window's full size nor the shell";
}

}  // namespace
