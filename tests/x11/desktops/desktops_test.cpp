// The layer and the Block game on the desktops people run: under a reparenting window manager
// (openbox), with a compositor (xcompmgr), under a desktop shell's window, on a virtual root,
// and on one screen of two monitors. Each test starts its own Xvfb and the programs it needs.
#include "desktop.h"

#include "patterns/block/block.h"
#include "patterns/block/blockstate.h"
#include "settings/settings.h"
#include "surface/surface.h"
#include "win/headless/headless.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using desktops::Intersects;
using desktops::RegionHolds;

using desktops::Helper;

constexpr std::uint32_t kWhite = 0xFFFFFF;  // the raised top row of every block


// The window manager's frame around `client`: its parent, if that is a child of the root.
xcb_window_t FrameOf(xtest::Client& client, xcb_window_t w) {
  // Each reply is owned by xtest::Reply, so the early returns free it. XCB_NONE means either that
  // the window still hangs directly on the root or that it could not be queried, so a caller can
  // poll this until the window manager has reparented the window.
  xtest::Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(client.c(), xcb_query_tree(client.c(), w), nullptr));
  if (!tree || tree->parent == client.Root()) return XCB_NONE;
  xcb_window_t frame = tree->parent;
  // A window manager may put several windows between the client and the root. Climbing until the
  // parent is the root gives the outermost one, whose rectangle takes in the caption, and not just
  // the client's direct parent.
  for (;;) {
    xtest::Reply<xcb_query_tree_reply_t> up(
        xcb_query_tree_reply(client.c(), xcb_query_tree(client.c(), frame), nullptr));
    if (!up) return XCB_NONE;
    if (up->parent == client.Root()) return frame;
    frame = up->parent;
  }
}

// Where `w` lies on the screen, its border included.
RECT ScreenRectOf(xtest::Client& client, xcb_window_t w) {
  RECT g = client.Geometry(w);
  xtest::Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
      client.c(), xcb_translate_coordinates(client.c(), w, client.Root(), 0, 0), nullptr));
  if (!t) return g;
  int border = 0;
  xtest::Reply<xcb_get_geometry_reply_t> geo(
      xcb_get_geometry_reply(client.c(), xcb_get_geometry(client.c(), w), nullptr));
  if (geo) border = geo->border_width;
  // The translated point is the window's origin, which in X lies inside the border, so the border
  // is taken off to reach the outer corner: an origin at x 201 with a border of 1 gives left 200.
  // The width and height come unchanged from the geometry read first.
  return RECT{t->dst_x - border, t->dst_y - border, t->dst_x - border + (g.right - g.left),
              t->dst_y - border + (g.bottom - g.top)};
}

class Desktops : public ::testing::Test {
 protected:
  void TearDown() override {
    desktops::StopBlockGame();
    win::headless::Install();  // the x11 backend goes before its server
  }
  // A fixture member, so it exists before a test body starts its server, layer or programs, and it
  // outlives them all.
  xtest::TempHome home;
};

TEST_F(Desktops, UnderAWindowManagerTheFrameIsPartOfTheWallAndTheBallRebounds) {
  xtest::XServer server(640, 480);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  // The window is there before the window manager, which frames what it finds at its start:
  // no race between its start-up and a new window's map request.
  const RECT asked{200, 220, 440, 340};
  xcb_window_t w = desktops::MakeManagedWindow(client, asked, 0x3050A0);
  Helper wm({"openbox"});
  xcb_window_t frame = XCB_NONE;
  // Having a parent other than the root is not enough: the client counts as viewable only when it
  // and all its ancestors are mapped, so the rectangles below are measured on a frame that is
  // already shown.
  ASSERT_TRUE(xtest::WaitFor([&] {
    frame = FrameOf(client, w);
    return frame != XCB_NONE && client.Viewable(w);
  })) << "the window manager did not frame the window";
  RECT frameRect = ScreenRectOf(client, frame);
  RECT clientRect = ScreenRectOf(client, w);
  // The ball's fall below relies on this height: a frame with only thin borders would leave no
  // caption for it to hit.
  ASSERT_GT(clientRect.top - frameRect.top, 12) << "a caption above the client";

  ASSERT_TRUE(desktops::InstallX11("root"));
  // The match is exact and against the frame, so a layer that listed only the client's rectangle
  // would time out here. The game starts only after the layer knows the frame.
  ASSERT_TRUE(desktops::PumpUntil([&] {
    std::vector<RECT> listed = desktops::ForeignRects();
    return std::find(listed.begin(), listed.end(), frameRect) != listed.end();
  })) << "the layer lists the frame's rectangle";
  desktops::MovePointer(client, 630, 5);  // the cursor is a wall too: away from the ball's path
  desktops::StartBlockGame();
  // With no blocks in the table, the ball has none to bounce off on its way to the caption.
  for (BlockRect& b : GetBlockState().BlockTable) b = BlockRect{};
  GetBlockState().LaidCount = BlockTableSize;
  PaintBlocks(1);
  {
    SCOPED_TRACE("the region holds the frame with its caption");
    EXPECT_TRUE(RegionHolds(GetBlockState().WindowRgn, frameRect));
    // The middle of the frame's topmost row belongs to the caption, so a region built from the
    // client alone would not hold it.
    EXPECT_TRUE(PtInRegion(GetBlockState().WindowRgn, (frameRect.left + frameRect.right) / 2, frameRect.top));
  }
  // The ball falls straight onto the caption: one step more would put it inside the caption
  // while still above the client, so only the caption as a wall turns it back.
  int x = (frameRect.left + frameRect.right) / 2;
  // Two pixels are left between the ball's radius and the frame. A step of 6 down would reach 4
  // pixels into the caption, which was checked to be more than 12 high, so the client is still out
  // of reach.
  int y = frameRect.top - BallRadius - 2;
  GetBlockState().Ball = {ToShort(x), ToShort(y), 0, 6};
  bool reboundUp = false;
  for (int step = 0; step < 60; ++step) {
    BlockStep();
    RECT ball = BallBox(GetBlockState().Ball.X, GetBlockState().Ball.Y);
    ASSERT_FALSE(Intersects(ball, frameRect)) << "step " << step << " ball at " << GetBlockState().Ball.X
                                              << "," << GetBlockState().Ball.Y;
    // Remembered across the steps, because within the 60 steps the ball may turn downwards again
    // after its rebound.
    if (GetBlockState().Ball.Dy < 0) reboundUp = true;
  }
  EXPECT_TRUE(reboundUp) << "the ball turned back at the caption";
  desktops::SyncLayer();
  win::Image screen = client.ReadScreen(RECT{0, 0, 640, 480});
  desktops::KeepScreenshot(screen, "window-manager");
  // The frame's pixels are the window manager's, never the game's ball.
  win::Image frameArea = client.ReadScreen(frameRect);
  // A COLORREF keeps red in its lowest byte, while the screen image has it in the third, so the
  // channels are put together anew: pure red goes from 0x0000FF to 0xFF0000.
  EXPECT_EQ(desktops::CountColour(frameArea, GetRValue(BlockSettings.BallColor) << 16 |
                                                 GetGValue(BlockSettings.BallColor) << 8 |
                                                 GetBValue(BlockSettings.BallColor)),
            0);
}

TEST_F(Desktops, UnderACompositorTheOverlayShowsThePatterns) {
  xtest::XServer server(640, 480);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  Helper compositor({"xcompmgr"});
  // The selection by which a compositing manager announces itself on screen 0.
  xcb_atom_t cm = client.Atom("_NET_WM_CM_S0");
  ASSERT_TRUE(xtest::WaitFor([&] {
    xtest::Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(client.c(), xcb_get_selection_owner(client.c(), cm), nullptr));
    // A compositor that has died ends the wait too, so the check after it reports the failed start
    // at once instead of after a timeout.
    return (r && r->owner != XCB_NONE) || !compositor.Alive();
  }));
  ASSERT_TRUE(compositor.Alive()) << "xcompmgr did not start";
  xtest::Program program({"4"});
  // The program's own overlay, mapped; the screen (as the compositor paints it) shows blocks.
  xcb_window_t overlay = XCB_NONE;
  ASSERT_TRUE(xtest::WaitFor([&] {
    for (xcb_window_t w : client.Children(client.Root()))
      if (client.Viewable(w) && client.Text(w, "WM_NAME") == "Fennimaw surface") overlay = w;
    return overlay != XCB_NONE;
  })) << program.Stderr();
  win::Image screen;
  ASSERT_TRUE(xtest::WaitFor([&] {
    screen = client.ReadScreen(RECT{0, 0, 640, 480});
    return desktops::CountColour(screen, kWhite) > 2000;
  })) << "blocks on the composited screen";
  desktops::KeepScreenshot(screen, "compositor");
  EXPECT_TRUE(program.Alive());
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

TEST_F(Desktops, ADesktopShellsWindowIsNoWallAndThePatternsShowAboveIt) {
  xtest::XServer server(640, 480);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  constexpr std::uint32_t kShell = 0x204060;
  // Created unmapped so that its type is set before it is shown; otherwise it would appear for a
  // moment as an ordinary full-screen window.
  xcb_window_t shell = client.MakeWindow(RECT{0, 0, 640, 480}, kShell, false);
  client.SetAtoms(shell, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  client.Map(shell);
  const RECT other{400, 300, 560, 420};
  client.MakeWindow(other, 0x808080);
  ASSERT_TRUE(desktops::InstallX11());
  // No surface was asked for, so the layer itself has to choose the overlay: anything drawn on the
  // root would be hidden beneath the shell's window.
  EXPECT_TRUE(win::x11::UsesOverlay());
  ASSERT_TRUE(desktops::PumpUntil([&] {
    std::vector<RECT> listed = desktops::ForeignRects();
    return std::find(listed.begin(), listed.end(), other) != listed.end();
  }));
  desktops::MovePointer(client, 630, 470);
  desktops::StartBlockGame();
  {
    SCOPED_TRACE("the region is the other window alone");
    HRGN expected = CreateRectRgn(other.left, other.top, other.right, other.bottom);
    // Equality also rules out extra area. EXPECT carries on after a failure, so the region created
    // here is still deleted.
    EXPECT_TRUE(EqualRgn(GetBlockState().WindowRgn, expected));
    DeleteObject(expected);
    // This point lies inside the shell's window but outside the other one, so it would be in the
    // region if the shell counted as a wall.
    EXPECT_FALSE(PtInRegion(GetBlockState().WindowRgn, 320, 100));
  }
  desktops::SyncLayer();
  win::Image screen;
  ASSERT_TRUE(xtest::WaitFor([&] {
    screen = client.ReadScreen(RECT{0, 0, 640, 480});
    return desktops::CountColour(screen, kWhite) > 2000;
  })) << "blocks over the shell's window";
  desktops::KeepScreenshot(screen, "desktop-shell");
}

TEST_F(Desktops, OnAVirtualRootThePatternsGoOnTheVirtualRoot) {
  xtest::XServer server(640, 480);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  constexpr std::uint32_t kVroot = 0x305030;
  xcb_window_t vroot = client.MakeWindow(RECT{0, 0, 640, 480}, kVroot, false);
  // By convention the property holds the window's own id, which is how clients looking through the
  // root's children recognise a virtual root.
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, vroot, client.Atom("__SWM_VROOT"),
                      XCB_ATOM_WINDOW, 32, 1, &vroot);
  client.Map(vroot);
  const RECT inside{60, 300, 220, 400};
  client.MakeWindow(inside, 0x808080, true, vroot);
  ASSERT_TRUE(desktops::InstallX11());
  EXPECT_EQ(win::x11::SurfaceWindow(), vroot);
  ASSERT_TRUE(desktops::PumpUntil([&] {
    std::vector<RECT> listed = desktops::ForeignRects();
    return std::find(listed.begin(), listed.end(), inside) != listed.end();
  })) << "the virtual root's children are the top-level windows";
  desktops::MovePointer(client, 630, 470);
  desktops::StartBlockGame();
  // The virtual root starts at (0, 0), so the window's coordinates inside it are also its screen
  // coordinates.
  EXPECT_TRUE(RegionHolds(GetBlockState().WindowRgn, inside));
  desktops::SyncLayer();
  win::Image onVroot;
  ASSERT_TRUE(xtest::WaitFor([&] {
    onVroot = client.ReadScreen(RECT{0, 0, 640, 480});
    return desktops::CountColour(onVroot, kWhite) > 2000;
  })) << "blocks on the virtual root";
  desktops::KeepScreenshot(onVroot, "virtual-root");
  // The window is plain grey, so white pixels here could only have been drawn over it.
  EXPECT_EQ(desktops::CountColour(client.ReadScreen(inside), kWhite), 0) << "nothing in the window";
}

TEST_F(Desktops, TwoMonitorsAreOneDesktop) {
  xtest::XServer server(2560, 720);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  // Each entry is a name, a space and xrandr's geometry: width in pixels/millimetres, height
  // likewise, then the offset. The right monitor starts at x 1280, where the left one ends.
  for (const char* monitor : {"left 1280/338x720/190+0+0", "right 1280/338x720/190+1280+0"}) {
    std::string layout = monitor;
    std::string name = layout.substr(0, layout.find(' '));
    // The output "none" makes a monitor without a real output, which lets a single virtual screen
    // be split. Each run is waited for, so both monitors exist before the layer is installed.
    Helper xrandr({"xrandr", "--setmonitor", name, layout.substr(layout.find(' ') + 1), "none"});
    ASSERT_EQ(xrandr.Wait(), 0) << name;
  }
  ASSERT_TRUE(desktops::InstallX11());
  RECT desk;
  GetClientRect(GetDesktopWindow(), &desk);
  EXPECT_EQ(desk, (RECT{0, 0, 2560, 720}));
  desktops::MovePointer(client, 5, 715);
  desktops::StartBlockGame();
  EXPECT_EQ(DesktopRect.right, 2560);
  EXPECT_EQ(DesktopRect.bottom, 720);
  // The extremes start at the wrong ends, so a board without blocks fails both checks below
  // instead of passing by accident.
  int leftmost = 2560, rightmost = 0;
  for (const BlockRect& b : GetBlockState().BlockTable)
    if (b.right > b.left) {
      leftmost = std::min<int>(leftmost, b.left);
      rightmost = std::max<int>(rightmost, b.right);
    }
  EXPECT_LT(leftmost, 100);
  EXPECT_GT(rightmost, 2460) << "the board spans both monitors";
  desktops::SyncLayer();
  win::Image screen = client.ReadScreen(RECT{0, 0, 2560, 720});
  desktops::KeepScreenshot(screen, "two-monitors");
  // The monitors are counted separately, and only their upper halves, so a board drawn on just one
  // of them cannot pass on its total.
  EXPECT_GT(desktops::CountColour(client.ReadScreen(RECT{1280, 0, 2560, 360}), kWhite), 2000)
      << "blocks on the right monitor";
  EXPECT_GT(desktops::CountColour(client.ReadScreen(RECT{0, 0, 1280, 360}), kWhite), 2000)
      << "blocks on the left monitor";
}

}  // namespace
