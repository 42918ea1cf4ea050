// The board's and the ball's pixels, read back from the headless desktop: a block's raised
// look, the ball's ellipse, nothing under windows, and the partial repaint that draws again
// exactly the blocks a window has uncovered.
#include "game.h"

#include <set>

namespace {

using blocktest::Desk;
using blocktest::Game;
using blocktest::LooksPainted;
using blocktest::Marker;
using blocktest::ShowsWallpaper;
using blocktest::White;
using blocktest::Black;
using win::headless::PlaceWindow;

constexpr COLORREF BlockFill = RGB(10, 200, 30);
constexpr COLORREF BallFill = RGB(200, 40, 90);
const char* const Colours = "BlockColor=10 200 30\r\nBallColor=200 40 90\r\n";

using Painting = Game;

TEST_F(Painting, ABlockIsOutlinedFilledAndLitFromTheTopLeft) {
  Open(640, 480, Colours);
  BlockStart();
  const BlockRect b = GetBlockState().BlockTable[0];  // (1, 40, 31, 55)
  for (int y = b.top; y < b.bottom; ++y) {
    SCOPED_TRACE(y);
    for (int x = b.left; x < b.right; ++x) {
      SCOPED_TRACE(x);
      COLORREF expected = BlockFill;
      if (x == b.left || (y == b.top && x < b.right - 1)) expected = White;
      else if (x == b.right - 1 || y == b.top || y == b.bottom - 1) expected = Black;
      ASSERT_EQ(Desk(x, y), expected);
    }
  }
  for (int x = b.left - 1; x <= b.right; ++x) {
    EXPECT_TRUE(ShowsWallpaper(x, b.top - 1)) << x;
    EXPECT_TRUE(ShowsWallpaper(x, b.bottom)) << x << ": the bottom edge is exclusive";
  }
  EXPECT_TRUE(ShowsWallpaper(b.right, b.top + 5)) << "the right edge is exclusive";
  EXPECT_TRUE(ShowsWallpaper(0, b.top + 5));
}

TEST_F(Painting, TheBallIsAWhiteRingFilledWithItsColourInsideItsSquare) {
  StartEmptyBoard(Colours);
  PutBall(300, 300, 2, 2);
  BlockStep();
  const RECT box = BallBox(302, 302);  // [295, 309)
  int ring = 0, fill = 0;
  for (int y = box.top - 2; y < box.bottom + 2; ++y)
    for (int x = box.left - 2; x < box.right + 2; ++x) {
      POINT p{x, y};
      COLORREF c = Desk(x, y);
      if (!PtInRect(&box, p)) {
        EXPECT_TRUE(ShowsWallpaper(x, y)) << "outside the square at " << x << ", " << y;
        continue;
      }
      if (c == White) ++ring;
      else if (c == BallFill) ++fill;
      else EXPECT_TRUE(ShowsWallpaper(x, y)) << x << ", " << y;
    }
  EXPECT_GT(ring, 20);
  EXPECT_GT(fill, 100);
  EXPECT_EQ(Desk(302, 302), BallFill);
  // Inscribed: it reaches every side, and its corners show the desktop.
  EXPECT_EQ(Desk(302, box.top), White);
  EXPECT_EQ(Desk(302, box.bottom - 1), White);
  EXPECT_EQ(Desk(box.left, 302), White);
  EXPECT_EQ(Desk(box.right - 1, 302), White);
  EXPECT_TRUE(ShowsWallpaper(box.left, box.top));
  EXPECT_TRUE(ShowsWallpaper(box.right - 1, box.bottom - 1));
}

TEST_F(Painting, TheOldSquareIsErasedAsTheBallMoves) {
  StartEmptyBoard(Colours);
  PutBall(300, 300, 2, 2);
  BlockStep();
  BlockStep();
  const RECT now = BallBox(304, 304);
  for (int y = 293; y < 307; ++y)
    for (int x = 293; x < 307; ++x) {
      POINT p{x, y};
      if (!PtInRect(&now, p)) {
        ASSERT_TRUE(ShowsWallpaper(x, y)) << x << ", " << y;
      }
    }
}

TEST_F(Painting, NothingIsDrawnUnderAWindow) {
  Open(640, 480, Colours);
  const RECT over{90, 30, 220, 110};
  HWND w = PlaceWindow(over);
  BlockStart();
  PutBall(150, 70, 2, 2);  // the ball inside the window: it travels on, unseen
  for (int i = 0; i < 10; ++i) BlockStep();
  for (int y = over.top; y < over.bottom; ++y)
    for (int x = over.left; x < over.right; ++x) ASSERT_TRUE(ShowsWallpaper(x, y)) << x << ", " << y;
  EXPECT_TRUE(LooksPainted(GetBlockState().BlockTable[0], BlockFill)) << "beside the window";
  EXPECT_EQ(win::headless::ScreenPixel(150, 70), RGB(192, 192, 192)) << "the window shows";
  // The window goes: what lay under it is the desktop's own background until the next
  // rebuild finds the window gone.
  DestroyWindow(w);
  win::headless::RunFor(1);
  EXPECT_TRUE(ShowsWallpaper(100, 45));
}

TEST_F(Painting, AFullRepaintDrawsOnlyTheRemainingBlocks) {
  Open(640, 480, Colours);
  BlockStart();
  GetBlockState().BlockTable[3] = BlockRect{};
  GetBlockState().BlockTable[25] = BlockRect{};
  blocktest::PaintMarker();
  PaintBlocks(1);
  EXPECT_TRUE(ShowsWallpaper(100, 45)) << "the whole desktop was repainted first";
  EXPECT_TRUE(ShowsWallpaper(170, 60));
  EXPECT_TRUE(ShowsWallpaper(400, 300));
  int painted = 0;
  for (const BlockRect& b : GetBlockState().BlockTable)
    if (b.right != 0 && LooksPainted(b, BlockFill)) ++painted;
  EXPECT_EQ(painted, 198);
}

// A window lies over some blocks from Start on; one of them is knocked out; the window moves
// away. Marker paint over everything shows what the Steps draw again.
class PartialRepaint : public Game {
 protected:
  void SetUp() override {
    Open(640, 480, Colours);
    window = PlaceWindow(covered);
    BlockStart();
    PutBall(400, 300, 2, 2);
    BlockStep();  // Step 1: a rebuild, nothing moved
    GetBlockState().BlockTable[knocked] = BlockRect{};
  }

  void MoveAwayAndMark() {
    MoveWindow(window, 300, 380, 100, 60, TRUE);
    win::headless::RunFor(1);  // the desktop repaints where the window was
    blocktest::PaintMarker();
  }

  std::set<int> Redrawn() const {
    std::set<int> drawn;
    for (int i = 0; i < BlockTableSize; ++i) {
      const BlockRect& b = GetBlockState().BlockTable[i];
      if (b.right != 0 && Desk(b.left + 5, b.top + 5) == BlockFill) drawn.insert(i);
    }
    return drawn;
  }

  std::set<int> TouchingCovered() const {
    std::set<int> touching;
    for (int i = 0; i < BlockTableSize; ++i) {
      RECT rc = BlockRectAsRect(GetBlockState().BlockTable[i]), overlap;
      if (!IsRectEmpty(&rc) && IntersectRect(&overlap, &rc, &covered)) touching.insert(i);
    }
    return touching;
  }

  const RECT covered{90, 30, 220, 110};  // columns 2 to 6 partly, rows 0 to 4
  const int knocked = 23;                 // row 1, column 3: under the window
  HWND window;
};

TEST_F(PartialRepaint, NothingChangedDrawsNothing) {
  blocktest::PaintMarker();
  BlockStep();
  PaintBlocks(0);
  EXPECT_TRUE(Redrawn().empty());
}

TEST_F(PartialRepaint, TheNextRebuildDrawsExactlyTheUncoveredBlocks) {
  MoveAwayAndMark();
  for (int step = 2; step <= 5; ++step) {
    SCOPED_TRACE(step);
    BlockStep();
    ASSERT_TRUE(Redrawn().empty()) << "the region is not rebuilt before Step 6";
  }
  BlockStep();  // Step 6
  const std::set<int> expected = TouchingCovered();
  ASSERT_EQ(expected.size(), 5u * 5u - 1u) << "the set-up covers 25 blocks, one knocked out";
  EXPECT_EQ(Redrawn(), expected);
  EXPECT_EQ(expected.count(knocked), 0u);
  for (int i : expected) EXPECT_TRUE(LooksPainted(GetBlockState().BlockTable[i], BlockFill)) << i;
  EXPECT_EQ(Desk(97 + 5, 56 + 5), Marker) << "the knocked-out block stays away";
  blocktest::PaintMarker();
  BlockStep();
  EXPECT_TRUE(Redrawn().empty()) << "once drawn, the next Step compares equal regions";
}

// A window that comes and goes between two rebuilds is in neither region; the desktop wiped
// what it covered all the same. Those blocks come back at the next rebuild too (a hand
// dragging a window across the blocks does this many times over between two rebuilds).
TEST_F(PartialRepaint, AWindowThatCameAndWentBetweenRebuildsGetsItsBlocksBack) {
  const RECT passing{300, 40, 420, 120};
  HWND other = PlaceWindow(passing);
  MoveWindow(other, 300, 380, 100, 60, TRUE);
  win::headless::RunFor(1);  // the desktop repaints where it was
  blocktest::PaintMarker();
  for (int step = 2; step <= 5; ++step) BlockStep();
  ASSERT_TRUE(Redrawn().empty()) << "the region is not rebuilt before Step 6";
  BlockStep();  // Step 6
  std::set<int> expected;
  for (int i = 0; i < BlockTableSize; ++i) {
    RECT rc = BlockRectAsRect(GetBlockState().BlockTable[i]), overlap;
    if (!IsRectEmpty(&rc) && IntersectRect(&overlap, &rc, &passing)) expected.insert(i);
  }
  ASSERT_EQ(expected.size(), 5u * 5u);
  EXPECT_EQ(Redrawn(), expected);
  blocktest::PaintMarker();
  for (int step = 7; step <= 11; ++step) BlockStep();
  EXPECT_TRUE(Redrawn().empty()) << "what was wiped is drawn once, not at every rebuild";
}

}  // namespace
