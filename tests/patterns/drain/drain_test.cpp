// The Drain pattern on the headless desktop: which Steps draw the border, which way each
// square moves, where DesktopCentre is left, that covered pixels never move, and that a run
// leaves no object behind. The random draws are chosen by seed with the layer's own generator.
#include "patterns/desktop_pixels.h"
#include "patterns/drain/drain.h"
#include "patterns/drain/drain_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using test::DesktopCopy;
using test::FirstDifference;

// A pair of draws already reduced to desktop coordinates: x lies in 0 .. right - 1 and y in 0 ..
// bottom - 1. The tests take it as the middle of the 64 x 64 square that a Step moves.
struct Draw {
  int x, y;
};

// The x and y a Step would take after SeedRandom(seed), on the desktop as measured now.
Draw DrawsAfter(UINT seed) {
  // The first number gives x and the second y, the order in which a Step takes them. The generator
  // is left two numbers on, so a caller must seed again before the Step it wants to predict.
  // Neither side of the desktop may be 0 here, because both are divisors.
  SeedRandom(seed);
  int a = Random();
  int b = Random();
  return Draw{a % DesktopRect.right, b % DesktopRect.bottom};
}

// Tries seeds from 1 upward and returns the first whose draws satisfy the condition. The result
// holds only for the desktop size measured at that moment, so the search has to come after
// PatternDesktop. When no seed fits, the failure is recorded and the caller goes on with 0.
UINT SeedWhere(const std::function<bool(Draw)>& wanted) {
  for (UINT seed = 1; seed < 5000000; ++seed)
    if (wanted(DrawsAfter(seed))) return seed;
  ADD_FAILURE() << "no seed gives the draws wanted";
  return 0;
}

// What one scroll by (dx, dy) of the square must leave: a pixel takes the value one step back
// only when it and its source are both on the desktop, inside the square and uncovered.
win::Image ScrolledImage(const win::Image& before, const RECT& square, int dx, int dy,
                         const std::vector<RECT>& windows) {
  // Sources are read from `before`, so a value travels one step at most; reading them from `after`
  // would let one value run on along the whole row.
  win::Image after = before;
  auto open = [&](int x, int y) {
    return before.Contains(x, y) && x >= square.left && x < square.right && y >= square.top &&
           y < square.bottom && !test::Covered(windows, x, y);
  };
  // With dx = dy = 1, pixel (101, 101) takes the value of (100, 100). The square's left column and
  // top row keep theirs, since their sources lie outside it.
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x)
      if (open(x, y) && open(x - dx, y - dy)) after.At(x, y) = before.At(x - dx, y - dy);
  return after;
}

bool BorderIsBlack() {
  const int w = DesktopRect.right, h = DesktopRect.bottom;
  for (int x = 0; x < w; ++x)
    if (win::headless::DesktopPixel(x, 0) != 0 || win::headless::DesktopPixel(x, h - 1) != 0)
      return false;
  for (int y = 0; y < h; ++y)
    if (win::headless::DesktopPixel(0, y) != 0 || win::headless::DesktopPixel(w - 1, y) != 0)
      return false;
  return true;
}

// The centre ends up 32 left of and above the middle: 640 / 2 - 32 = 288 and 480 / 2 - 32 = 208.
// Half of 641 is 320 again, hence the same 288.
TEST(Drain, StartMovesTheCentreUpAndLeftAndItStays) {
  struct Case {
    int width, height;
    SHORT x, y;
  } cases[] = {
      {640, 480, 288, 208},
      {641, 481, 288, 208},  // halves are truncated
      {1920, 1080, 928, 508},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    test::PatternDesktop(c.width, c.height);
    EXPECT_EQ(DrainStart(), 100);
    EXPECT_EQ(DesktopRect.right, c.width);
    EXPECT_EQ(DesktopRect.bottom, c.height);
    EXPECT_EQ(DesktopCentre.x, c.x);
    EXPECT_EQ(DesktopCentre.y, c.y);
    DrainStep();
    DrainStop();
    EXPECT_EQ(DesktopCentre.x, c.x) << "Stop leaves the moved centre";
    // Subtracting 32 from the centre already moved would give 256 on the 640-wide desktop; 288
    // shows that Start works from the desktop's size.
    DrainStart();
    EXPECT_EQ(DesktopCentre.x, c.x) << "a second Start sets the same point";
    EXPECT_EQ(DesktopCentre.y, c.y);
  }
}

TEST(Drain, BorderInTheFirstStepAndEvery101st) {
  test::PatternDesktop(200, 150);
  DrainStart();
  for (int step = 1; step <= 205; ++step) {
    // Without the wipe, the border drawn in Step 1 would still be found in the Steps after it.
    test::WipeDesktop();
    DrainStep();
    bool wanted = step == 1 || step == 102 || step == 203;
    ASSERT_EQ(BorderIsBlack(), wanted) << "step " << step;
  }
  // After 205 Steps the next border is due in Step 304, so one in the very next Step can only come
  // from this Start.
  DrainStart();
  test::WipeDesktop();
  DrainStep();
  EXPECT_TRUE(BorderIsBlack()) << "Start counts from the beginning again";
}

TEST(Drain, SquareMovesOnePixelTowardTheCentreByTheLowBitsOfY) {
  struct Case {
    const char* why;
    int width, height;
    std::function<bool(Draw)> draws;
    int dx, dy;
    std::vector<RECT> windows = {};
  };
  // Keeps the whole square on the desktop, so that clipping plays no part: x = 32 puts its left
  // side at 0.
  auto inside = [](Draw d, int w, int h) {
    return d.x >= 32 && d.x < w - 32 && d.y >= 32 && d.y < h - 32;
  };
  // The two cases at bottom / 2 use a height of 482 because the low bits of y also choose the
  // move. There 241 gives a vertical move and 240 a diagonal one, while at height 480 the row
  // above the half, 239, would not move at all.
  const Case cases[] = {
      {"y mod 4 = 0, upper left: diagonal down and right", 640, 480,
       [&](Draw d) { return inside(d, 640, 480) && d.y % 4 == 0 && d.x < 320 && d.y < 240; }, 1, 1},
      {"y mod 4 = 0, lower right: diagonal up and left", 640, 480,
       [&](Draw d) { return inside(d, 640, 480) && d.y % 4 == 0 && d.x >= 320 && d.y >= 240; }, -1, -1},
      {"y mod 4 = 1: vertical only", 640, 480,
       [&](Draw d) { return inside(d, 640, 480) && d.y % 4 == 1 && d.x < 320 && d.y >= 240; }, 0, -1},
      {"y mod 4 = 2: horizontal only", 640, 480,
       [&](Draw d) { return inside(d, 640, 480) && d.y % 4 == 2 && d.x >= 320 && d.y < 240; }, -1, 0},
      {"y mod 4 = 3: no move", 640, 480,
       [&](Draw d) { return inside(d, 640, 480) && d.y % 4 == 3; }, 0, 0},
      {"x = right / 2 goes left", 640, 480,
       [](Draw d) { return d.x == 320 && d.y % 4 == 0 && d.y >= 32 && d.y < 240; }, -1, 1},
      {"x = right / 2 - 1 goes right", 640, 480,
       [](Draw d) { return d.x == 319 && d.y % 4 == 2 && d.y >= 32 && d.y < 448; }, 1, 0},
      {"y = bottom / 2 goes up", 640, 482,
       [](Draw d) { return d.y == 241 && d.x >= 32 && d.x < 608; }, 0, -1},
      {"y = bottom / 2 - 1 goes down", 640, 482,
       [](Draw d) { return d.y == 240 && d.x >= 320 && d.x < 608; }, -1, 1},
      {"square past the left edge: only its part on the desktop moves", 640, 480,
       [](Draw d) { return d.x < 20 && d.y % 4 == 0 && d.y >= 100 && d.y < 200; }, 1, 1},
      {"square past the bottom right corner", 640, 480,
       [](Draw d) { return d.x >= 625 && d.y >= 465 && d.y % 4 == 0; }, -1, -1},
      {"a window over the square: covered pixels neither move nor are moved from", 640, 480,
       [](Draw d) { return d.x >= 100 && d.x < 120 && d.y >= 100 && d.y < 120 && d.y % 4 == 0; },
       1, 1, {RECT{90, 90, 110, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::PatternDesktop(c.width, c.height);
    for (const RECT& w : c.windows) win::headless::PlaceWindow(w);
    DrainStart();
    DrainStep();  // the border Step, out of the way
    UINT seed = SeedWhere(c.draws);
    Draw d = DrawsAfter(seed);
    // Painted after the border Step, so its black lines are covered and each pixel has a colour of
    // its own again.
    test::PaintDistinctDesktop();
    win::Image before = DesktopCopy();
    // The search and DrawsAfter have used up numbers; seeding again makes the Step draw exactly
    // the x and y in `d`.
    SeedRandom(seed);
    DrainStep();
    RECT square{d.x - 32, d.y - 32, d.x + 32, d.y + 32};
    EXPECT_EQ(FirstDifference(DesktopCopy(), ScrolledImage(before, square, c.dx, c.dy, c.windows)), "")
        << "x " << d.x << ", y " << d.y;
  }
}

TEST(Drain, PixelsUnderAWindowNeverMove) {
  test::PatternDesktop(320, 240);
  const RECT window{100, 60, 220, 180};
  win::headless::PlaceWindow(window);
  test::PaintDistinctDesktop();
  win::Image before = DesktopCopy();
  SeedRandom(12345);
  DrainStart();
  for (int i = 0; i < 3000; ++i) DrainStep();
  const win::Image& after = win::headless::DesktopImage();
  int moved = 0;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) {
      bool same = after.At(x, y) == before.At(x, y);
      if (test::Covered({window}, x, y)) ASSERT_TRUE(same) << x << ", " << y;
      else if (!same) ++moved;
    }
  EXPECT_GT(moved, 1000) << "the uncovered desktop was drained";
}

TEST(Drain, EmptyDesktopStepDoesNothing) {
  for (auto [w, h] : {std::pair{0, 480}, std::pair{640, 0}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    test::PatternDesktop(w, h);
    EXPECT_EQ(DrainStart(), 100);
    // DrawsAfter would divide by 0 on this desktop, so raw numbers are compared. If either Step
    // took a number, the next one would no longer be the first of seed 77.
    SeedRandom(77);
    int firstDraw = Random();
    SeedRandom(77);
    DrainStep();
    DrainStep();
    EXPECT_EQ(Random(), firstDraw) << "no random number was taken";
    EXPECT_EQ(GetDrainState().BorderCounter, 0);
  }
}

TEST(Drain, RunsAsRowOneAndLeavesNoObjectBehind) {
  test::ConfigFolder config;
  test::FreshDesktop();
  ASSERT_EQ(test::StartProgram("1"), 1);
  EXPECT_EQ(CurrentPattern, 1);
  EXPECT_EQ(DesktopCentre.x, 288);
  EXPECT_EQ(DesktopCentre.y, 208);
  // Steps fall due at 100, 200 .. 1000 ms; the extra 50 ms keep the check away from a moment when
  // one is due.
  win::headless::RunFor(1050);
  EXPECT_EQ(GetDrainState().BorderCounter, 10) << "one Step every 100 ms";

  SelectPattern(0);
  win::headless::RunFor(1);
  // Counted with no pattern selected, the same state in which each cycle ends, so one object lost
  // per cycle would show as a difference of 50.
  const win::LiveCounts before = win::CountLiveObjects();
  for (int cycle = 0; cycle < 50; ++cycle) {
    SelectPattern(1);
    win::headless::RunFor(2000);
    SelectPattern(0);
    win::headless::RunFor(1);
  }
  EXPECT_EQ(win::CountLiveObjects(), before);
}

}  // namespace
