// What Start and Stop own: every object Start makes is gone after Stop, across many cycles
// and across the restart of an all-clear; and the game runs as row 4 of the pattern table.
#include "game.h"

#include "settings/settings.h"

namespace {

using blocktest::Game;
using win::CountLiveObjects;
using win::LiveCounts;

using Lifecycle = Game;

TEST_F(Lifecycle, StopLeavesNoObjectAcrossAThousandCycles) {
  Open();
  const LiveCounts before = CountLiveObjects();
  for (int cycle = 0; cycle < 1000; ++cycle) {
    BlockStart();
    if (cycle % 100 == 0) {
      for (int i = 0; i < 6; ++i) BlockStep();  // a rebuild and the steps between
    }
    BlockStop();
    ASSERT_EQ(CountLiveObjects(), before) << "cycle " << cycle;
  }
}

TEST_F(Lifecycle, StepsKeepTheObjectCountSteady) {
  Open();
  win::headless::PlaceWindow(RECT{100, 30, 300, 120});
  BlockStart();
  const LiveCounts running = CountLiveObjects();
  for (int i = 0; i < 200; ++i) BlockStep();
  EXPECT_EQ(CountLiveObjects(), running);
}

TEST_F(Lifecycle, AllClearRestartLeavesNoObject) {
  Open(640, 480, "AtAllClear=2\r\n");
  const LiveCounts before = CountLiveObjects();
  BlockStart();
  const LiveCounts running = CountLiveObjects();
  for (BlockRect& b : GetBlockState().BlockTable) b = BlockRect{};
  PutBall(300, 300, 2, 2);
  PutBlock(0, 300, 295);
  GetBlockState().LaidCount = 1;
  BlockStep();
  ASSERT_EQ(GetBlockState().LaidCount, 200) << "the restart laid the board anew";
  EXPECT_EQ(CountLiveObjects(), running);
  BlockStop();
  EXPECT_EQ(CountLiveObjects(), before);
}

TEST_F(Lifecycle, RunsAsRowFourOfThePatternTable) {
  test::FreshDesktop();
  config.Write("[Block]\r\nStartPosition=1\r\n");
  ASSERT_EQ(test::StartProgram("4"), 1);
  EXPECT_EQ(CurrentPattern, 4);
  EXPECT_EQ(GetBlockState().Ball.X, 320);
  win::headless::RunFor(50 * 10 + 25);
  EXPECT_EQ(GetBlockState().Ball.Y, 473 - 2 * 10) << "ten Steps at 50 ms";
  EXPECT_EQ(win::headless::DesktopPixel(GetBlockState().Ball.X, GetBlockState().Ball.Y),
            RGB(128, 128, 128));
  SelectPattern(0);
  EXPECT_FALSE(GetBlockState().WindowRgn) << "the scheduler's stop ran";
}

// The Drain pattern's Start moves the centre to (288, 208) on this desktop, for good.
TEST_F(Lifecycle, AFloorLaunchUsesTheCentreTheDrainStartLeft) {
  test::FreshDesktop();
  config.Write("[Block]\r\nStartPosition=1\r\n");
  ASSERT_EQ(test::StartProgram("1"), 1);
  ASSERT_EQ(DesktopCentre.x, 288);
  ASSERT_EQ(SelectPattern(4), 1);
  EXPECT_EQ(GetBlockState().Ball.X, 288);
  EXPECT_EQ(GetBlockState().Ball.Y, 473);
}

}  // namespace
