// The ball's Step: rebounds from the edges, the windows, the blocks and the cursor, the beeps
// that go with them, and the all-clear. Each case sets the ball and the board up directly.
#include "game.h"

#include "resources/texts.h"
#include "settings/settings.h"

#include <cstring>

namespace {

using blocktest::Game;
using win::headless::Beeps;
using win::headless::ClearBeeps;
using win::headless::MessageBoxes;
using win::headless::PlaceWindow;
using win::headless::SetCursor;

// Runs the Step for a ball on a board that starts without blocks. The three beep settings are all
// on, so the recorded beeps also reveal rebounds that cancel out and leave the velocity as it was.
class BallStep : public Game {
 protected:
  void SetUp() override { StartEmptyBoard("BeepOnWall=1\r\nBeepOnBlock=1\r\nBeepOnCursor=1\r\n"); }
  // The record grows from Step to Step, so a test looping over cases has to call ClearBeeps before
  // each one or earlier beeps are counted again. The cast allows comparison with the int fields of
  // the case tables.
  int BeepCount() const { return static_cast<int>(Beeps().size()); }
};

struct BallCase {
  const char* why;
  int x, y, dx, dy;
  int dxAfter, dyAfter;  // the velocity after the Step
  int beeps;
};

// A failure is reported at these lines whatever the case, so the caller's SCOPED_TRACE is what
// tells which row of the table went wrong.
void ExpectVelocity(const BallCase& c) {
  EXPECT_EQ(GetBlockState().Ball.Dx, c.dxAfter);
  EXPECT_EQ(GetBlockState().Ball.Dy, c.dyAfter);
}

// The edges are judged by the centre before the move, on a 640 x 480 desktop with a ball radius of
// 7. At x = 633 the ball still moves on, at 634 it turns. The top edge differs from the others: it
// sets Dy to 3 instead of reversing it, so even a ball already moving down at 2 changes speed.
TEST_F(BallStep, EdgeRebounds) {
  const BallCase cases[] = {
      {"top edge moving up: Dy becomes 3", 300, 6, -2, -2, -2, 3, 1},
      {"top edge moving up at 3", 300, 5, 2, -3, 2, 3, 1},
      {"top edge moving down: still set to 3", 300, 6, 2, 2, 2, 3, 1},
      {"at the ceiling start, not yet the edge", 300, 7, -2, 2, -2, 2, 0},
      {"at bottom - 7, not yet the edge", 300, 473, 2, 2, 2, 2, 0},
      {"past the bottom", 300, 474, 2, 3, 2, -3, 1},
      {"past the left edge", 6, 300, -2, 2, 2, 2, 1},
      {"past the right edge", 634, 300, 2, 2, -2, 2, 1},
      {"at right - 7, not yet the edge", 633, 300, 2, 2, 2, 2, 0},
      {"top-left corner: two rebounds, one beep", 6, 6, -2, -2, 2, 3, 1},
      {"bottom-right corner", 635, 476, 2, 2, -2, -2, 1},
  };
  for (const BallCase& c : cases) {
    SCOPED_TRACE(c.why);
    PutBall(c.x, c.y, c.dx, c.dy);
    ClearBeeps();
    StepWithRebuild();
    ExpectVelocity(c);
    EXPECT_EQ(BeepCount(), c.beeps);
    // The rebound comes before the move: from (300, 6) with (-2, -2) the velocity becomes (-2, 3)
    // and the ball ends at (298, 9), not at (298, 4).
    EXPECT_EQ(GetBlockState().Ball.X, c.x + c.dxAfter) << "the ball moved by the new velocity";
    EXPECT_EQ(GetBlockState().Ball.Y, c.y + c.dyAfter);
  }
}

// The ball goes from 8 to 6, then the edge sets Dy to 3 and it reaches 9. Twenty more Steps take
// it to 69, which shows that the faster fall is kept and not set back to 2.
TEST_F(BallStep, AfterTheTopEdgeTheBallFallsThreeAStep) {
  PutBall(300, 8, 2, -2);
  StepWithRebuild();  // to 6: not yet past the edge
  BlockStep();        // past it
  ASSERT_EQ(GetBlockState().Ball.Dy, 3);
  for (int i = 0; i < 20; ++i) {
    int y = GetBlockState().Ball.Y;
    BlockStep();
    ASSERT_EQ(GetBlockState().Ball.Y, y + 3);
  }
}

// The Step tries up to four velocities in order: as it is, x reversed, y reversed, both reversed.
// The first whose next square touches no window is taken, with one beep if it differs from the
// original. When none is free, the ball keeps its velocity and makes no sound. Squares are half
// open, so a window starting at 209 is missed by [195, 209) while one starting at 208 is touched.
TEST_F(BallStep, WindowProbes) {
  // The ball at (200, 200) moving (2, 2): its next square is [195, 209) on both axes, the
  // square with x reversed [191, 205) across, with y reversed [191, 205) down.
  struct Case {
    const char* why;
    std::vector<RECT> windows;
    int dxAfter, dyAfter, beeps;
  };
  const Case cases[] = {
      {"no window near: straight on", {RECT{300, 300, 400, 400}}, 2, 2, 0},
      {"a window just right of the next square", {RECT{209, 100, 300, 300}}, 2, 2, 0},
      {"probe 2: a window on the right", {RECT{208, 100, 300, 300}}, -2, 2, 1},
      {"probe 3: a window below, wide", {RECT{100, 208, 300, 300}}, 2, -2, 1},
      {"a window off the corner: probe 2 comes before 3", {RECT{208, 208, 300, 300}}, -2, 2, 1},
      {"probe 4: windows right and below",
       {RECT{206, 100, 300, 300}, RECT{100, 206, 300, 300}}, -2, -2, 1},
      {"all four touch: the ball goes on through", {RECT{150, 150, 250, 250}}, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The windows are kept so that they can be destroyed at the end of the case; one left standing
    // would be a wall for the cases after it.
    std::vector<HWND> placed;
    for (const RECT& rc : c.windows) placed.push_back(PlaceWindow(rc));
    PutBall(200, 200, 2, 2);
    ClearBeeps();
    StepWithRebuild();
    EXPECT_EQ(GetBlockState().Ball.Dx, c.dxAfter);
    EXPECT_EQ(GetBlockState().Ball.Dy, c.dyAfter);
    EXPECT_EQ(BeepCount(), c.beeps);
    for (HWND h : placed) DestroyWindow(h);
  }
}

// Position and velocity are those of a launch from the icon, the same ones the all-clear restart
// expects. Unchanged velocity without a beep is also how WindowProbes describes a ball whose four
// probes all touch.
TEST_F(BallStep, TheLaunchOnTheIconTravelsThroughIt) {
  PutBall(37, 424, -2, -2);
  StepWithRebuild();
  EXPECT_EQ(GetBlockState().Ball.Dx, -2);
  EXPECT_EQ(GetBlockState().Ball.Dy, -2);
  EXPECT_EQ(BeepCount(), 0);
}

TEST_F(BallStep, TheRegionIsOnlyRebuiltEveryFifthStep) {
  PutBall(200, 200, 2, 2);
  // From 1 the next Step merely counts on to 2 without a rebuild. The window is the one that turns
  // the ball in the probe 2 case of WindowProbes, so a Dx still at 2 means the old region was
  // used.
  GetBlockState().RgnRefreshCounter = 1;
  HWND w = PlaceWindow(RECT{208, 100, 300, 300});
  BlockStep();
  EXPECT_EQ(GetBlockState().Ball.Dx, 2) << "a window placed after the last rebuild is not a wall yet";
  EXPECT_EQ(GetBlockState().RgnRefreshCounter, 2);
  DestroyWindow(w);
}

// The overlap is taken at the position before the move. Its area does not decide: 2 x 2 misses,
// while 3 x 1 and 1 x 3 hit. For a ball at (96, 94) the square is [89, 103) x [87, 101), which
// covers three columns and one row of the block. A hit removes the block and beeps even when the
// velocity stays, since an axis is reversed only if the centre lies outside the block's span there
// and the ball moves toward it.
TEST_F(BallStep, BlockHits) {
  // The block (100, 100, 130, 115); the ball's square is [x - 7, x + 7) x [y - 7, y + 7).
  struct Case {
    const char* why;
    int x, y, dx, dy;
    bool hit;
    int dxAfter, dyAfter;
  };
  const Case cases[] = {
      {"2 x 2 at a corner: no hit", 95, 95, -2, -2, false, -2, -2},
      {"3 x 1: a hit", 96, 94, -2, -2, true, -2, -2},
      {"1 x 3: a hit", 94, 96, -2, -2, true, -2, -2},
      {"touching the edge, no overlap", 93, 107, 2, 2, false, 2, 2},
      {"above, within its width, moving down: Dy only", 115, 95, 2, 2, true, 2, -2},
      {"below, moving up: Dy only", 115, 120, -2, -2, true, -2, 2},
      {"beside, within its height, moving toward: Dx only", 95, 107, 2, 2, true, -2, 2},
      {"beside on the right, moving toward", 135, 107, -2, -2, true, 2, -2},
      {"beside, moving away: no rebound", 95, 107, -2, 2, true, -2, 2},
      {"diagonally off a corner: both", 96, 96, 2, 2, true, -2, -2},
      {"centre inside: no rebound", 115, 107, 2, 2, true, 2, 2},
      // A centre on an edge lies within the block's span on that axis: no rebound there.
      {"centre on the left edge, moving right: Dy only", 100, 95, 2, 2, true, 2, -2},
      {"centre on the right edge, moving left: Dy only", 130, 95, -2, 2, true, -2, -2},
      {"centre on the top edge, moving down: Dx only", 95, 100, 2, 2, true, -2, 2},
      {"centre on the bottom edge, moving up: Dx only", 95, 115, 2, -2, true, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A hit in the previous case emptied this entry and raised HitCount, so both are set up
    // afresh.
    PutBlock(7, 100, 100);
    GetBlockState().HitCount = 0;
    PutBall(c.x, c.y, c.dx, c.dy);
    ClearBeeps();
    StepWithRebuild();
    // An entry whose right is 0 stands for a block that is gone.
    EXPECT_EQ(GetBlockState().BlockTable[7].right == 0, c.hit);
    EXPECT_EQ(GetBlockState().HitCount, c.hit ? 1 : 0);
    EXPECT_EQ(BeepCount(), c.hit ? 1 : 0);
    EXPECT_EQ(GetBlockState().Ball.Dx, c.dxAfter);
    EXPECT_EQ(GetBlockState().Ball.Dy, c.dyAfter);
  }
}

// The ball's square [294, 308) covers six columns of either block, so table order alone picks the
// first to go. A move of 2 pixels cannot clear the other block, which is why the following Step
// still finds it.
TEST_F(BallStep, OfTwoBlocksTouchedOnlyTheEarlierEntryGoes) {
  PutBlock(10, 270, 290);  // left of the ball, later in the table
  PutBlock(2, 302, 290);   // right of it, earlier
  PutBall(301, 300, 2, 2);
  StepWithRebuild();
  EXPECT_EQ(GetBlockState().BlockTable[2].right, 0);
  EXPECT_NE(GetBlockState().BlockTable[10].right, 0);
  EXPECT_EQ(GetBlockState().HitCount, 1);
  BlockStep();
  EXPECT_EQ(GetBlockState().BlockTable[10].right, 0) << "the next Step takes the other";
}

TEST_F(BallStep, AKnockedOutBlockIsErasedAndItsSuccessorDrawnAgain) {
  PutBlock(40, 100, 200);
  PutBlock(41, 132, 200);  // the next entry, two pixels to the right
  PutBlock(42, 164, 200);
  PaintBlocks(1);
  blocktest::PaintMarker();  // over everything: what the Step draws shows against it
  // The square reaches columns 118 to 131, one short of entry 41 at 132.
  PutBall(125, 210, 2, 2);   // touches entry 40 only
  StepWithRebuild();
  ASSERT_EQ(GetBlockState().BlockTable[40].right, 0);
  // Both points lie left of the ball's square, so wallpaper here comes from erasing the block and
  // not from redrawing the ball.
  EXPECT_TRUE(blocktest::ShowsWallpaper(101, 201)) << "the block's rectangle was repainted";
  EXPECT_TRUE(blocktest::ShowsWallpaper(105, 213));
  EXPECT_TRUE(blocktest::LooksPainted(GetBlockState().BlockTable[41], RGB(192, 192, 192)));
  EXPECT_EQ(blocktest::Desk(170, 205), blocktest::Marker) << "only the successor is drawn";
}

// Entry 399 ends the table of 400. Entry 0 stands well away from the ball, so any change to the
// marker at its two points would mean that it had been drawn as the successor.
TEST_F(BallStep, TheLastEntryHasNoSuccessorToDraw) {
  PutBlock(399, 300, 200);
  PutBlock(0, 340, 200);  // what a wrap-around would draw
  PaintBlocks(1);
  blocktest::PaintMarker();
  PutBall(310, 195, 2, 2);
  StepWithRebuild();
  ASSERT_EQ(GetBlockState().BlockTable[399].right, 0);
  EXPECT_EQ(blocktest::Desk(345, 205), blocktest::Marker);
  EXPECT_EQ(blocktest::Desk(340, 200), blocktest::Marker);
}

// A cursor inside the ball's square after the move turns a falling ball upward. Sideways the ball
// is sent away from the cursor, unless that is within one pixel of the centre column, where Dx is
// kept. The square runs from -7 to 6 about the centre, so -7 touches and 7 does not.
TEST_F(BallStep, CursorRebounds) {
  // The ball moves from (300, 300) to (300 + dx, 302) or (300 + dx, 298); the cursor is
  // given relative to the new centre.
  struct Case {
    const char* why;
    int dx, dy, cursorDx, cursorDy;
    bool overWindow;
    int dxAfter, dyAfter, beeps;
  };
  const Case cases[] = {
      {"moving up: nothing", 2, -2, 0, 0, false, 2, -2, 0},
      {"at X: Dy only", 2, 2, 0, 0, false, 2, -2, 1},
      {"at X - 1, moving left: Dy only", -2, 2, -1, 3, false, -2, -2, 1},
      {"at X + 1, moving right: Dy only", 2, 2, 1, -3, false, 2, -2, 1},
      {"left of the centre: goes right", -2, 2, -2, 0, false, 2, -2, 1},
      {"right of the centre: goes left", 2, 2, 5, 6, false, -2, -2, 1},
      {"on the square's left column", 2, 2, -7, 0, false, 2, -2, 1},
      {"just past its right column", 2, 2, 7, 0, false, 2, 2, 0},
      {"just below its bottom row", 2, 2, 0, 7, false, 2, 2, 0},
      {"the centre over a window: nothing", 2, 2, 0, 0, true, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HWND window = c.overWindow ? PlaceWindow(RECT{250, 250, 350, 350}) : HWND();
    PutBall(300, 300, c.dx, c.dy);
    // The offsets count from where the ball will be: with (-2, 2) and an offset of (-2, 0) the
    // cursor is put at (296, 302).
    SetCursor(POINT{300 + c.dx + c.cursorDx, 300 + c.dy + c.cursorDy});
    ClearBeeps();
    StepWithRebuild();
    EXPECT_EQ(GetBlockState().Ball.Dx, c.dxAfter);
    EXPECT_EQ(GetBlockState().Ball.Dy, c.dyAfter);
    EXPECT_EQ(BeepCount(), c.beeps);
    if (window) DestroyWindow(window);
  }
}

TEST_F(BallStep, FourBeepsInOneStep) {
  // Left edge (Dx to +2), then a window right of the next square (Dx back to -2), a block
  // grazed above, and the cursor on the new centre.
  PlaceWindow(RECT{14, 250, 100, 350});
  // The block covers rows 279 to 293 and the ball's square starts at row 293. One shared row is
  // enough because thirteen columns overlap. The ball is below the block and moving down, so this
  // hit leaves Dy alone.
  PutBlock(5, 0, 279);
  PutBall(6, 300, -2, 2);
  SetCursor(POINT{4, 302});
  StepWithRebuild();
  EXPECT_EQ(GetBlockState().BlockTable[5].right, 0);
  EXPECT_EQ(GetBlockState().Ball.Dy, -2) << "the cursor turned the ball";
  EXPECT_EQ(BeepCount(), 4);
  for (const auto& beep : Beeps()) EXPECT_EQ(beep.type, 0u);
}

// The same scene as in FourBeepsInOneStep, restarted without the beep lines. Dy at -2 proves that
// the cursor rebound took place, so the silence comes from the settings.
TEST_F(BallStep, NoBeepsWhenTheSettingsAreOff) {
  StartEmptyBoard();
  PlaceWindow(RECT{14, 250, 100, 350});
  PutBlock(5, 0, 279);
  PutBall(6, 300, -2, 2);
  SetCursor(POINT{4, 302});
  StepWithRebuild();
  EXPECT_EQ(GetBlockState().Ball.Dy, -2);
  EXPECT_EQ(BeepCount(), 0);
}

// The all-clear comes when HitCount reaches LaidCount, so a board that is one hit short can be
// made by setting the two counts, without playing it down.
class AllClear : public Game {
 protected:
  // One block left of `laid`, which the next Step knocks out.
  void LastBlockLeft(const char* mode, int laid = 200) {
    StartEmptyBoard(std::string("AtAllClear=") + mode + "\r\n");
    GetBlockState().LaidCount = ToShort(laid);
    GetBlockState().HitCount = ToShort(laid - 1);
    PutBlock(laid - 1, 300, 295);
    // The square [293, 307) overlaps the block from (300, 295), so the very next Step hits it.
    PutBall(300, 300, 2, 2);
  }
};

TEST_F(AllClear, WithAMessageShowsItOnceAndPlaysOn) {
  LastBlockLeft("1");
  BlockStep();
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].text, "全ブロック クリアしました");
  EXPECT_EQ(MessageBoxes()[0].caption, "Fennimaw");
  EXPECT_EQ(MessageBoxes()[0].flags, MB_TASKMODAL);
  EXPECT_EQ(GetBlockState().HitCount, 0);
  EXPECT_EQ(BlockSettings.AtAllClear, 1);
  // After the all-clear HitCount is 0 while LaidCount stays 200. The counts no longer match, so
  // these Steps on an empty board do not set it off again.
  for (int i = 0; i < 100; ++i) BlockStep();
  EXPECT_EQ(MessageBoxes().size(), 1u) << "no second message on the empty board";
  EXPECT_EQ(GetBlockState().LaidCount, 200);
}

TEST_F(AllClear, StepsGoOnWhileTheMessageIsUp) {
  test::FreshDesktop();
  config.Write("[Block]\r\nAtAllClear=1\r\n");
  ASSERT_EQ(test::StartProgram("4"), 1);
  // The started program has laid a full board. It is emptied and LaidCount set to 1, so that a
  // single hit clears it.
  for (BlockRect& b : GetBlockState().BlockTable) b = BlockRect{};
  GetBlockState().LaidCount = 1;
  PutBlock(0, 300, 295);
  PutBall(300, 300, 2, 2);
  // The answer has to be arranged beforehand, because the box opens inside RunFor and holds it up
  // until then. At 50 ms a Step, 1010 ms leave room for twenty.
  win::headless::AnswerMessageBox(IDOK, 1010);
  win::headless::RunFor(60);  // the Step that clears the board, and the box it opens
  ASSERT_EQ(MessageBoxes().size(), 1u);
  int timers = win::headless::TimerMessagesDispatched();
  EXPECT_GE(timers, 20) << "about twenty Steps ran under the box";
  EXPECT_EQ(MessageBoxes().size(), 1u);
  SelectPattern(0);
}

TEST_F(AllClear, WithRestartLaysTheBoardAgainAndRelaunches) {
  LastBlockLeft("2");
  BlockStep();
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(GetBlockState().LaidCount, 200);
  EXPECT_EQ(GetBlockState().HitCount, 0);
  EXPECT_EQ(GetBlockState().BlockTable[0].left, 1);
  // The exact launch point shows that the Step which clears the board does not also move the
  // relaunched ball.
  EXPECT_EQ(GetBlockState().Ball.X, 37) << "from the icon again";
  EXPECT_EQ(GetBlockState().Ball.Y, 424);
  EXPECT_EQ(GetBlockState().Ball.Dx, -2);
  EXPECT_EQ(GetBlockState().Ball.Dy, -2);
  EXPECT_TRUE(blocktest::LooksPainted(GetBlockState().BlockTable[0], RGB(192, 192, 192)));
}

// Only 1 and 2 have an effect here; other values are replaced by 0 in memory and the board is not
// laid again.
TEST_F(AllClear, OtherModesBecomeZeroQuietly) {
  for (const char* mode : {"7", "0", "-3"}) {
    SCOPED_TRACE(mode);
    LastBlockLeft(mode);
    BlockStep();
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(BlockSettings.AtAllClear, 0);
    EXPECT_EQ(GetBlockState().HitCount, 0);
    EXPECT_EQ(GetBlockState().LaidCount, 200) << "the board stays empty";
    EXPECT_EQ(GetBlockState().BlockTable[0].right, 0);
    BlockStop();
  }
}

TEST_F(AllClear, AFullTableClearsOnTheFourHundredth) {
  LastBlockLeft("1", 400);
  // Overrides the 399 from LastBlockLeft, as two blocks are standing now: the first hit makes 399,
  // the second 400.
  GetBlockState().HitCount = 398;
  PutBlock(0, 500, 100);  // one more still standing
  BlockStep();
  EXPECT_TRUE(MessageBoxes().empty()) << "399 of 400";
  PutBall(510, 110, 2, 2);
  BlockStep();
  EXPECT_EQ(MessageBoxes().size(), 1u);
}

}  // namespace
