// The board's layout: how many blocks a desktop holds, where they lie, and what BlockLines
// becomes when the table of 400 fills first. Also where Start launches the ball.
#include "game.h"

#include "settings/settings.h"

namespace {

using blocktest::Game;

bool Same(const BlockRect& a, const BlockRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const BlockRect& b) {
  return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " +
         std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

using Layout = Game;

// Calls LayBlocks directly, without BlockStart, so the settings are set in memory after Open.
// Blocks are 30 x 15 and lie 32 apart across and 16 down, from x = 1; the first row is at 40 with
// a top gap and at 1 without. In a 640 desktop the 20th block starts at 1 + 19 * 32 = 609, and the
// 10th row at 40 + 9 * 16 = 184.
TEST_F(Layout, Table) {
  struct Case {
    const char* why;
    int width;
    SHORT topSpace, blockLines;
    int laid;
    // BlockLines afterwards counts complete rows only: at 1024 wide, 400 blocks are 12 rows of 32
    // and 16 more, so 20 becomes 12.
    SHORT linesAfter;
    BlockRect first, second, last;  // entries 0, 1 and laid - 1
  };
  // A block is laid when its left edge is inside the desktop, even if its right edge is not. At
  // 1000 wide the 32nd starts at 993 and is laid, ending at 1023; at 1025 wide the 33rd would
  // start at 1 + 32 * 32 = 1025 and is not.
  const Case cases[] = {
      {"640 with a top gap: 20 a row, 10 rows", 640, 1, 10, 200, 10,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {609, 184, 639, 199}},
      {"no top gap: the first row at 1", 640, 0, 10, 200, 10,
       {1, 1, 31, 16}, {33, 1, 63, 16}, {609, 145, 639, 160}},
      {"20 rows of 20 fill the table exactly", 640, 1, 20, 400, 20,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {609, 344, 639, 359}},
      {"21 rows asked, the table full after 20", 640, 1, 21, 400, 20,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {609, 344, 639, 359}},
      {"1024: 12 rows of 32 and 16 of the 13th", 1024, 1, 20, 400, 12,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {481, 232, 511, 247}},
      {"1025: the 33rd would start on the edge, so still 32 a row", 1025, 1, 20, 400, 12,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {481, 232, 511, 247}},
      {"641: the 21st would start on the edge, so still 20 a row", 641, 1, 10, 200, 10,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {609, 184, 639, 199}},
      {"800: 25 a row", 800, 1, 10, 250, 10,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {769, 184, 799, 199}},
      {"1000: the last of a row reaches past the edge", 1000, 1, 2, 64, 2,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {993, 56, 1023, 71}},
      {"one row", 640, 1, 1, 20, 1,
       {1, 40, 31, 55}, {33, 40, 63, 55}, {609, 40, 639, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Open(c.width, 480);
    BlockSettings.TopSpace = c.topSpace;
    BlockSettings.BlockLines = c.blockLines;
    // A count other than zero, so that the check below shows LayBlocks resetting it.
    GetBlockState().HitCount = 7;
    LayBlocks();
    EXPECT_EQ(GetBlockState().LaidCount, c.laid);
    EXPECT_EQ(GetBlockState().HitCount, 0);
    EXPECT_EQ(BlockSettings.BlockLines, c.linesAfter);
    EXPECT_TRUE(Same(GetBlockState().BlockTable[0], c.first)) << Text(GetBlockState().BlockTable[0]);
    EXPECT_TRUE(Same(GetBlockState().BlockTable[1], c.second)) << Text(GetBlockState().BlockTable[1]);
    EXPECT_TRUE(Same(GetBlockState().BlockTable[c.laid - 1], c.last))
        << Text(GetBlockState().BlockTable[c.laid - 1]);
    // Entries past the last laid block must be all zero, the same form a knocked-out block has.
    // With 400 laid there are none to check.
    for (int i = c.laid; i < BlockTableSize; ++i)
      ASSERT_TRUE(Same(GetBlockState().BlockTable[i], BlockRect{})) << "entry " << i;
  }
}

// The first layout fills all 400 entries and the second lays only 2 * 20 = 40, so entry 40 holds
// an old block unless LayBlocks clears it. Entry 3 is emptied by hand and must come back at 1 + 3
// * 32 = 97.
TEST_F(Layout, LayingAgainClearsKnockedOutAndStaleEntries) {
  Open(640, 480);
  BlockSettings.TopSpace = 1;
  BlockSettings.BlockLines = 20;
  LayBlocks();
  BlockSettings.BlockLines = 2;
  GetBlockState().BlockTable[3] = BlockRect{};
  LayBlocks();
  EXPECT_EQ(GetBlockState().LaidCount, 40);
  EXPECT_TRUE(Same(GetBlockState().BlockTable[3], BlockRect{97, 40, 127, 55}));
  EXPECT_TRUE(Same(GetBlockState().BlockTable[40], BlockRect{})) << "a block of the old layout stayed";
}

TEST_F(Layout, StartReadsTheLayoutFromTheFile) {
  Open(1024, 768, "TopSpace=0\r\nBlockLines=20\r\n");
  // BlockStart returns the time between Steps in milliseconds.
  EXPECT_EQ(BlockStart(), 50);
  EXPECT_EQ(GetBlockState().LaidCount, 400);
  EXPECT_EQ(BlockSettings.BlockLines, 12);
  EXPECT_TRUE(Same(GetBlockState().BlockTable[0], BlockRect{1, 1, 31, 16}));
}

// The ball's square reaches 7 pixels from its centre, so a floor launch is at 480 - 7 = 473 and a
// ceiling launch at 7. Only X follows DesktopCentre; Y comes from the desktop's height, so a moved
// centre leaves it at 473. Negative Dy is upwards. The icon spans x 21 to 53 with its top at 424,
// which gives (37, 424).
TEST_F(Layout, LaunchPoints) {
  struct Case {
    const char* why;
    const char* startPosition;
    bool iconReadable;
    POINT centre;  // DesktopCentre at Start
    SHORT x, y, dx, dy;
    // An unreadable icon changes only the launch point: StartPosition stays 0. A value out of
    // range is itself replaced by 0.
    SHORT positionAfter;
  };
  const POINT middle{320, 240}, shifted{288, 208};
  const Case cases[] = {
      {"the icon: middle of its top edge", "0", true, middle, 37, 424, -2, -2, 0},
      {"the floor", "1", true, middle, 320, 473, -2, -2, 1},
      {"the ceiling", "2", true, middle, 320, 7, -2, 2, 2},
      {"out of range: the icon, and stored as 0", "5", true, middle, 37, 424, -2, -2, 0},
      {"negative: the icon", "-1", true, middle, 37, 424, -2, -2, 0},
      {"no icon to read: the floor", "0", false, middle, 320, 473, -2, -2, 0},
      {"the floor after a Drain Start moved the centre", "1", true, shifted, 288, 473, -2, -2, 1},
      {"the ceiling after the centre moved", "2", true, shifted, 288, 7, -2, 2, 2},
      {"no icon, centre moved", "0", false, shifted, 288, 473, -2, -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Open(640, 480, std::string("StartPosition=") + c.startPosition + "\r\n");
    // Must follow Open, which creates the window, and precede BlockStart, which looks for its
    // icon.
    if (!c.iconReadable) DestroyWindow(MainWindow);
    // Open sets DesktopCentre to half the desktop, so the case's own centre has to be put in after
    // it.
    DesktopCentre = {ToShort(c.centre.x), ToShort(c.centre.y)};
    EXPECT_EQ(BlockStart(), 50) << "Start never fails";
    EXPECT_EQ(GetBlockState().Ball.X, c.x);
    EXPECT_EQ(GetBlockState().Ball.Y, c.y);
    EXPECT_EQ(GetBlockState().Ball.Dx, c.dx);
    EXPECT_EQ(GetBlockState().Ball.Dy, c.dy);
    EXPECT_EQ(BlockSettings.StartPosition, c.positionAfter);
    // TearDown stops only a game still running when the test ends, so each case stops its own
    // before the next Open replaces the desktop.
    BlockStop();
  }
}

// The file names no StartPosition, so the icon is used. Its middle is 200 + 32 / 2 = 216, and its
// top edge 300; the launch point is thus read from the window at Start, not fixed to the first
// slot.
TEST_F(Layout, LaunchPointFollowsTheIcon) {
  Open(640, 480);
  MoveWindow(MainWindow, 200, 300, 32, 32, TRUE);
  BlockStart();
  EXPECT_EQ(GetBlockState().Ball.X, 216);
  EXPECT_EQ(GetBlockState().Ball.Y, 300);
}

// BlockStart corrects the value in memory, and SaveBlockSettings then carries the 0 to the file,
// replacing the 5.
TEST_F(Layout, OutOfRangeStartPositionIsSavedAsZero) {
  Open(640, 480, "StartPosition=5\r\n");
  BlockStart();
  SaveBlockSettings();
  EXPECT_EQ(test::IniValue(config.Read(), "StartPosition"), "0");
}

}  // namespace
