// What the X server wipes by itself comes back by the Block game's own rule: a window dragged
// across the blocks, our desktop window (--window) enlarged, and a new wallpaper leave every
// block that is still in play on the screen after the next rebuild. Read from the framebuffer.
#include "desktop.h"

#include "patterns/block/block.h"
#include "patterns/block/blockstate.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "win/backend.h"
#include "win/headless/headless.h"
#include "win/messages/queue_internal.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kPlain = 0x2E5A3C;
constexpr std::uint32_t kNewWallpaper = 0x6A3C8C;  // neither the old one nor any pattern's colour

bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Lets the layer read what the server has sent it.
void Settle() {
  win::x11::RoundTrip();
  win::PumpUntil(win::CurrentBackend().Now() + 1);
}

// Pixels inside blocks still in play that are neither the block's outline, its light nor its
// face: the desktop showing through where a block should be. `origin` is where the desktop's
// (0, 0) lies on the screen; the ball's square and `skip` (in desktop coordinates) are left out.
int MissingBlockPixels(xtest::Client& client, POINT origin, const RECT& skip = RECT{}) {
  win::Image screen = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  const std::uint32_t face = 0xFF000000u | (GetRValue(BlockSettings.BlockColor) << 16) |
                             (GetGValue(BlockSettings.BlockColor) << 8) |
                             GetBValue(BlockSettings.BlockColor);
  const RECT ball = BallBox(GetBlockState().Ball.X, GetBlockState().Ball.Y);
  int missing = 0;
  for (const BlockRect& b : GetBlockState().BlockTable) {
    RECT rc = BlockRectAsRect(b);
    if (IsRectEmpty(&rc)) continue;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        int sx = x + origin.x, sy = y + origin.y;
        if (sx >= kWidth || sy >= kHeight || Inside(ball, x, y) || Inside(skip, x, y)) continue;
        std::uint32_t px = screen.At(sx, sy);
        if (px != 0xFF000000u && px != 0xFFFFFFFFu && px != face) ++missing;
      }
  }
  return missing;
}

class Exposure : public ::testing::Test {
 protected:
  void TearDown() override {
    desktops::StopBlockGame();
    win::headless::Install();  // the x11 backend goes before its server
  }
  xtest::TempHome home;
};

// One X server per test program run: Qt's one connection cannot follow a second server.
void DragAcrossTheBlocks(bool openbox) {
  {
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    win::Image plain(kWidth, kHeight);
    for (auto& px : plain.pixels) px = 0xFF000000u | kPlain;
    client.SetRootBackground(plain);
    std::unique_ptr<desktops::Helper> wm;
    if (openbox) {
      wm = std::make_unique<desktops::Helper>(std::vector<std::string>{"openbox"});
      ASSERT_TRUE(xtest::WaitFor([&] {
        xtest::Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
            client.c(), xcb_get_selection_owner(client.c(), client.Atom("WM_S0")), nullptr));
        return r && r->owner != XCB_NONE;
      }));
    }
    ASSERT_TRUE(desktops::InstallX11("root"));
    desktops::MovePointer(client, kWidth - 1, kHeight - 1);  // the cursor is a wall: away
    desktops::StartBlockGame();
    Settle();
    ASSERT_EQ(MissingBlockPixels(client, POINT{0, 0}), 0) << "the board is up";

    // Dragged as a hand drags, 8 pixels a move and five moves a Step, so that between two
    // rebuilds of the window region it crosses more than its own width. Under openbox the
    // frame moves with it.
    const RECT start{-110, 70, -10, 130};
    xcb_window_t w = openbox ? desktops::MakeManagedWindow(client, start, 0xA03050)
                               : client.MakeWindow(start, 0xA03050);
    int moves = 0;
    for (int x = start.left; x <= kWidth + 10; x += 8) {
      client.Move(w, x, start.top);
      if (++moves % 5 == 0) {
        Settle();
        BlockStep();
      }
    }
    client.Destroy(w);
    // Two rebuilds more with the window gone.
    for (int i = 0; i < 10; ++i) {
      Settle();
      BlockStep();
    }
    Settle();
    EXPECT_EQ(MissingBlockPixels(client, POINT{0, 0}), 0);
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
                             std::string("dragged-over-blocks-") + (openbox ? "openbox" : "bare"));
    desktops::StopBlockGame();
    win::headless::Install();  // the x11 backend goes before its server
  }
}

TEST_F(Exposure, AWindowDraggedAcrossTheBlocksLeavesNoSlivers) { DragAcrossTheBlocks(false); }
TEST_F(Exposure, AFramedWindowDraggedAcrossTheBlocksLeavesNoSlivers) { DragAcrossTheBlocks(true); }

win::Image PlainImage(std::uint32_t rgb) {
  win::Image plain(kWidth, kHeight);
  for (auto& px : plain.pixels) px = 0xFF000000u | rgb;
  return plain;
}

// A desktop setter (feh, nitrogen, a desktop shell) publishes a new root pixmap while the game
// runs: on the root it paints over the blocks, on the overlay the new background wipes them.
// After the next rebuild every block still in play is back, on the new wallpaper, and nothing
// of the old one shows.
void NewWallpaperKeepsTheBlocks(const std::string& surface) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  client.SetRootBackground(PlainImage(kPlain));
  ASSERT_TRUE(desktops::InstallX11(surface));
  ASSERT_EQ(win::x11::UsesOverlay(), surface == "overlay");
  desktops::MovePointer(client, kWidth - 1, kHeight - 1);
  desktops::StartBlockGame();
  Settle();
  ASSERT_EQ(MissingBlockPixels(client, POINT{0, 0}), 0) << "the board is up";

  client.SetRootBackground(PlainImage(kNewWallpaper));
  for (int i = 0; i < 10; ++i) {
    Settle();
    BlockStep();
  }
  Settle();
  win::Image screen = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  desktops::KeepScreenshot(screen, "new-wallpaper-" + surface);
  EXPECT_EQ(MissingBlockPixels(client, POINT{0, 0}), 0);
  EXPECT_EQ(desktops::CountColour(screen, kPlain), 0) << "the old wallpaper still shows";
  EXPECT_GT(desktops::CountColour(screen, kNewWallpaper), kWidth * kHeight / 4);
  EXPECT_GT(GetBlockState().LaidCount - GetBlockState().HitCount, 100) << "blocks are in play";
}

// xsetroot -solid on an 8-bit screen, where it marks the colours it allocated on the root
// (_XSETROOT_ID): the same as a new wallpaper. (On a TrueColor screen a plain colour set so
// tells no client.)
TEST_F(Exposure, XsetrootOnAnEightBitScreenKeepsTheBlocksInPlay) {
  xtest::XServer server(kWidth, kHeight, 8);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  desktops::SetRootColour(client, desktops::AllocatedPixel(client, kPlain));
  ASSERT_TRUE(desktops::InstallX11("root"));
  desktops::MovePointer(client, kWidth - 1, kHeight - 1);
  desktops::StartBlockGame();
  Settle();
  ASSERT_EQ(MissingBlockPixels(client, POINT{0, 0}), 0) << "the board is up";
  desktops::Helper xsetroot({"xsetroot", "-solid", "#6A3C8C"});
  ASSERT_EQ(xsetroot.Wait(), 0);
  for (int i = 0; i < 10; ++i) {
    Settle();
    BlockStep();
  }
  Settle();
  win::Image screen = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  EXPECT_EQ(MissingBlockPixels(client, POINT{0, 0}), 0);
  EXPECT_EQ(desktops::CountColour(screen, kPlain), 0) << "the old colour still shows";
  EXPECT_GT(desktops::CountColour(screen, kNewWallpaper), kWidth * kHeight / 4);
}

TEST_F(Exposure, ANewWallpaperOnTheRootKeepsTheBlocksInPlay) { NewWallpaperKeepsTheBlocks("root"); }
TEST_F(Exposure, ANewWallpaperOnTheOverlayKeepsTheBlocksInPlay) {
  NewWallpaperKeepsTheBlocks("overlay");
}

// The real program's icon stands on the desktop's picture: a new one shows in its cell at
// once, as everywhere else; and the game's blocks come back on it.
TEST_F(Exposure, TheIconsGroundAndTheBlocksFollowANewWallpaper) {
  constexpr std::uint32_t kFace = 0xC0C0C0;  // the blocks' face by default
  const RECT board{0, 0, kWidth, kHeight / 2};
  for (const char* surface : {"root", "overlay"}) {
    SCOPED_TRACE(surface);
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    client.SetRootBackground(PlainImage(kPlain));
    client.HideCursor();
    xtest::TempHome programHome;
    xtest::Program program({"--surface", surface, "4"});  // the block game
    ASSERT_TRUE(
        xtest::WaitFor([&] { return client.WindowOf(program.Pid(), "Fennimaw") != XCB_NONE; }));
    // The whole cell and title, as the program lays out its first icon slot.
    const RECT cell{0, kHeight - 80, 100, kHeight};
    ASSERT_TRUE(xtest::WaitFor([&] {
      return desktops::CountColour(client.ReadScreen(cell), kPlain) > 0 &&
             desktops::CountOtherThan(client.ReadScreen(cell), kPlain) > 0;
    })) << "the icon shows on the wallpaper";
    ASSERT_TRUE(xtest::WaitFor([&] {
      return desktops::CountColour(client.ReadScreen(board), kFace) > 50000;
    })) << "the board is up";
    client.SetRootBackground(PlainImage(kNewWallpaper));
    EXPECT_TRUE(xtest::WaitFor([&] {
      return desktops::CountColour(client.ReadScreen(cell), kPlain) == 0;
    })) << desktops::CountColour(client.ReadScreen(cell), kPlain)
        << " pixels of the old wallpaper in the icon's cell";
    EXPECT_TRUE(xtest::WaitFor([&] {
      return desktops::CountColour(client.ReadScreen(board), kFace) > 50000;
    })) << desktops::CountColour(client.ReadScreen(board), kFace)
        << " pixels of the blocks' face left";
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
                             std::string("icon-new-wallpaper-") + surface);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
}

TEST_F(Exposure, EnlargingTheDesktopWindowKeepsTheBlocksInPlay) {
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  std::string why;
  ASSERT_TRUE(win::x11::InstallInWindow(400, 300, why)) << why;
  SetProgramResources(&ProgramResourceTable);
  const xcb_window_t desktop = win::x11::SurfaceWindow();
  ASSERT_TRUE(xtest::WaitFor([&] { return client.Viewable(desktop); }));
  desktops::StartBlockGame();
  for (int i = 0; i < 5; ++i) {
    Settle();
    BlockStep();
  }
  Settle();
  RECT at = client.Geometry(desktop);
  ASSERT_EQ(MissingBlockPixels(client, POINT{at.left, at.top}), 0) << "the board is up";

  std::uint32_t size[] = {600, 420};
  xcb_configure_window(client.c(), desktop, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  client.Sync();
  ASSERT_TRUE(desktops::PumpUntil([] { return win::CurrentBackend().ScreenRect().right == 600; }));
  for (int i = 0; i < 5; ++i) {
    Settle();
    BlockStep();
  }
  Settle();
  at = client.Geometry(desktop);
  EXPECT_EQ(MissingBlockPixels(client, POINT{at.left, at.top}), 0);
  EXPECT_GT(GetBlockState().LaidCount - GetBlockState().HitCount, 100) << "blocks are in play";
}

}  // namespace
