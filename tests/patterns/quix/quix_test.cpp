// The Quix pattern on the headless desktop: where it starts, how its ends bounce off the
// edges and the windows, when its window region follows the windows, what each Step erases,
// the Busy guard, and that Start and Stop leave no object behind.
#include "patterns/desktop_pixels.h"
#include "patterns/drain/drain.h"
#include "patterns/quix/quix.h"
#include "patterns/quix/quix_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using win::headless::DesktopPixel;
using win::headless::PlaceWindow;
using win::headless::WallpaperPixel;

// Returns a reference to the state the pattern itself runs on, so what a test writes through it is
// what the next Step finds.
QuixState& Q() { return GetQuixState(); }

// Sets position and speed only. The trail keeps its former entries, which after a Start are all
// the start point.
void Put(QuixEnd& end, int x, int y, int dx, int dy) {
  end.X = ToShort(x);
  end.Y = ToShort(y);
  end.Dx = ToShort(dx);
  end.Dy = ToShort(dy);
}

// Every end in the middle of an empty desktop, where no rule fires.
void PutAllInTheMiddle() {
  // End2 is 10 pixels from End1, well inside the box of 100 pixels each way that holds it. This
  // must follow QuixStart, which sets the ends itself.
  for (QuixSegment* s : {&Q().WhiteSegment, &Q().BlackSegment}) {
    Put(s->End1, 320, 240, 3, 3);
    Put(s->End2, 330, 250, 7, 5);
  }
}

// Looks at the whole trail as well as the present position, because old trail entries would later
// be drawn and erased as lines from an earlier run.
bool AllAt(POINT p) {
  for (const QuixSegment* s : {&Q().WhiteSegment, &Q().BlackSegment})
    for (const QuixEnd* e : {&s->End1, &s->End2}) {
      if (e->X != p.x || e->Y != p.y) return false;
      for (int i = 0; i < QuixTrailLength; ++i)
        if (e->TrailX[i] != p.x || e->TrailY[i] != p.y) return false;
    }
  return true;
}

// The icon is preferred when its position can be read. Its expected point is 16 right of the left
// side, half of a 32-pixel icon, on the top row.
TEST(Quix, StartPointIsTheIconOrElseDesktopCentre) {
  test::ConfigFolder config;
  struct Case {
    const char* why;
    bool withIcon;
    bool drainFirst;
  } cases[] = {
      {"the middle of the icon's top edge", true, false},
      {"no icon position: DesktopCentre from start-up", false, false},
      {"no icon position after a Drain Start: 32 left of and above the middle", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::FreshDesktop();
    ASSERT_EQ(test::StartProgram("0"), 1);
    // An empty handle leaves no icon position to read, which forces the fallback. GetWindowRect
    // then fails too, but `want` does not use the rectangle in these cases.
    if (!c.withIcon) MainWindow = HWND();
    // Only the centre that Drain moves matters here, so no Drain Step is run. Quix then starts
    // from 288, 208 instead of 320, 240.
    if (c.drainFirst) DrainStart();
    RECT icon{};
    GetWindowRect(MainWindow, &icon);
    POINT want = c.withIcon ? POINT{icon.left + 16, icon.top}
                 : c.drainFirst ? POINT{288, 208}
                                : POINT{320, 240};
    EXPECT_EQ(QuixStart(), 100);
    EXPECT_TRUE(AllAt(want)) << "white end 1 at " << Q().WhiteSegment.End1.X << ", "
                             << Q().WhiteSegment.End1.Y;
    EXPECT_EQ(Q().Busy, 0);
    EXPECT_EQ(Q().RgnRefreshCounter, 0);
    QuixStop();
  }
}

// Only the signs are random; the sizes 3, 3, 7 and 5 are fixed. An odd first draw makes End1 go
// down, while an odd second or third draw makes End2 go left or up.
TEST(Quix, StartSpeedsFollowTheParityOfThreeDraws) {
  test::PatternDesktop();
  bool seen[8] = {};
  for (UINT seed = 1; seed < 64; ++seed) {
    SeedRandom(seed);
    // Each initializer is complete before the next begins, so odd1 is certainly the first draw.
    // Draws of odd, even, odd mark entry 4 + 0 + 1 = 5 of `seen`.
    int odd1 = Random() & 1, odd2 = Random() & 1, odd3 = Random() & 1;
    seen[odd1 * 4 + odd2 * 2 + odd3] = true;
    // Seeding again gives QuixStart the same three numbers that were just read.
    SeedRandom(seed);
    QuixStart();
    SCOPED_TRACE(seed);
    const QuixSegment& w = Q().WhiteSegment;
    const QuixSegment& b = Q().BlackSegment;
    EXPECT_EQ(w.End1.Dx, 3);
    EXPECT_EQ(w.End1.Dy, odd1 ? 3 : -3);
    EXPECT_EQ(w.End2.Dx, odd2 ? -7 : 7);
    EXPECT_EQ(w.End2.Dy, odd3 ? -5 : 5);
    // The black segment mirrors the white one: same vertical speeds, opposite horizontal ones.
    EXPECT_EQ(b.End1.Dx, -w.End1.Dx);
    EXPECT_EQ(b.End1.Dy, w.End1.Dy);
    EXPECT_EQ(b.End2.Dx, -w.End2.Dx);
    EXPECT_EQ(b.End2.Dy, w.End2.Dy);
    QuixStop();
  }
  EXPECT_EQ(std::count(seen, seen + 8, true), 8) << "every combination was tried";
}

// An end turns only when it is past a limit, not on it, and the sign is set rather than flipped,
// so an end already on its way back is not sent out again. End1 is held by the desktop; End2 by a
// box reaching 100 pixels each way from End1 and cut off at the desktop's edges.
TEST(Quix, EdgeRulesSetTheSignAgainstRightAndBottomThemselves) {
  struct Case {
    const char* why;
    int e1x, e1y, e1dx, e1dy;  // the white End1
    bool checkEnd2;
    int e2x, e2y, e2dx, e2dy;  // the white End2 (placed beside End1 when not checked)
    int wantDx, wantDy;
  } cases[] = {
      {"End1 at R.right keeps its speed", 640, 240, 3, 3, false, 0, 0, 0, 0, 3, 3},
      {"End1 past R.right turns left", 641, 240, 3, 3, false, 0, 0, 0, 0, -3, 3},
      {"End1 past R.right going left stays left", 641, 240, -3, 3, false, 0, 0, 0, 0, -3, 3},
      {"End1 at R.left keeps going left", 0, 240, -3, 3, false, 0, 0, 0, 0, -3, 3},
      {"End1 past R.left turns right", -1, 240, -3, -3, false, 0, 0, 0, 0, 3, -3},
      {"End1 at R.bottom keeps its speed", 320, 480, 3, 3, false, 0, 0, 0, 0, 3, 3},
      {"End1 past R.bottom turns up", 320, 481, 3, 3, false, 0, 0, 0, 0, 3, -3},
      {"End1 past R.top turns down", 320, -1, 3, -3, false, 0, 0, 0, 0, 3, 3},
      {"End2 at the box's right keeps its speed", 320, 240, 3, 3, true, 420, 240, 7, 5, 7, 5},
      {"End2 past the box's right turns left", 320, 240, 3, 3, true, 421, 240, 7, 5, -7, 5},
      {"End2 past the box's left turns right", 320, 240, 3, 3, true, 219, 240, -7, 5, 7, 5},
      {"End2 past the box's bottom turns up", 320, 240, 3, 3, true, 320, 341, 7, 5, 7, -5},
      {"End2 past the box's top turns down", 320, 240, 3, 3, true, 320, 139, 7, -5, 7, 5},
      {"End1 near the left edge: the box stops at R.left", 50, 240, 3, 3, true, -1, 240, -7, 5, 7, 5},
      {"End1 near the right edge: the box stops at R.right", 600, 240, 3, 3, true, 641, 240, 7, 5, -7, 5},
      {"End1 near the right edge: End2 at R.right keeps its speed", 600, 240, 3, 3, true, 640, 240, 7, 5, 7, 5},
      {"End1 near the top: the box stops at R.top", 320, 30, 3, 3, true, 320, -1, 7, -5, 7, 5},
      {"End1 near the bottom: the box stops at R.bottom", 320, 460, 3, 3, true, 320, 481, 7, 5, 7, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::PatternDesktop(640, 480);
    QuixStart();
    // The other ends are parked first, so that only the end under test meets a rule.
    PutAllInTheMiddle();
    QuixSegment& w = Q().WhiteSegment;
    Put(w.End1, c.e1x, c.e1y, c.e1dx, c.e1dy);
    if (c.checkEnd2) Put(w.End2, c.e2x, c.e2y, c.e2dx, c.e2dy);
    else Put(w.End2, c.e1x, c.e1y, 7, 5);
    QuixStep();
    // The box is taken from where End1 stood before this Step: with End1 at 320 the right limit is
    // 420 and End2 at 421 turns, although End1 finishes the Step at 323.
    const QuixEnd& e = c.checkEnd2 ? w.End2 : w.End1;
    int x0 = c.checkEnd2 ? c.e2x : c.e1x, y0 = c.checkEnd2 ? c.e2y : c.e1y;
    EXPECT_EQ(e.Dx, c.wantDx);
    EXPECT_EQ(e.Dy, c.wantDy);
    // The turn comes before the move, so the new speed already counts: an end at 641 with speed 3
    // lands on 638, not 644.
    EXPECT_EQ(e.X, x0 + c.wantDx);
    EXPECT_EQ(e.Y, y0 + c.wantDy);
    EXPECT_EQ(e.TrailX[0], e.X);
    EXPECT_EQ(e.TrailY[0], e.Y);
    QuixStop();
  }
}

// A probe is the point the end would reach with the changed speed, the other axis included. From
// 101, 101 with speed 3, 3, reversing Dx gives 98, 104, reversing Dy gives 104, 98 and reversing
// both gives 98, 98. The two extra windows in the fifth case cover the first two points and leave
// only the third free.
TEST(Quix, EndInsideAWindowTakesTheFirstReversalThatLeadsOut) {
  const RECT square{100, 100, 200, 200};
  struct Case {
    const char* why;
    std::vector<RECT> windows;
    int x, y, dx, dy;
    int wantDx, wantDy;
  } cases[] = {
      {"outside every window: nothing changes", {square}, 300, 300, 3, 3, 3, 3},
      {"the probe with -Dx is outside: Dx only", {square}, 101, 150, 3, 3, -3, 3},
      {"-Dx inside, -Dy outside: Dy only", {square}, 150, 101, 3, 3, 3, -3},
      {"-Dx and -Dy both lead out: -Dx is tried first", {square}, 101, 101, 3, 3, -3, 3},
      {"only both reversed lead out: both",
       {square, RECT{0, 103, 100, 200}, RECT{103, 0, 200, 100}}, 101, 101, 3, 3, -3, -3},
      {"every probe inside: the speed stays and it moves on in", {square}, 150, 150, 3, -3, 3, -3},
      {"outside the desktop inside a window past its edge: the escape undoes the edge bounce",
       {RECT{600, 100, 643, 200}}, 641, 150, 3, 3, 3, 3},
  };
  // In the last case the edge rule first turns Dx to -3 at x = 641. The end is also inside the
  // window, whose right side is 643, so the escape tries +3, finds 644 outside and keeps it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::PatternDesktop(640, 480);
    for (const RECT& w : c.windows) PlaceWindow(w);
    QuixStart();
    PutAllInTheMiddle();
    QuixEnd& e = Q().WhiteSegment.End1;
    Put(e, c.x, c.y, c.dx, c.dy);
    // One Step is enough because the first Step after a Start builds the window region before it
    // moves the ends.
    QuixStep();
    EXPECT_EQ(e.Dx, c.wantDx);
    EXPECT_EQ(e.Dy, c.wantDy);
    EXPECT_EQ(e.X, c.x + c.wantDx);
    EXPECT_EQ(e.Y, c.y + c.wantDy);
    QuixStop();
  }
}

TEST(Quix, RegionFollowsTheWindowsInSteps1And7And13Only) {
  test::PatternDesktop(640, 480);
  // Places are 40 pixels apart and 30 wide, so no two overlap and a point tells which one the
  // region was built from. Step 14 reaches x = 600, still on the desktop.
  auto place = [](int step) { return RECT{10 + 40 * step, 20, 40 + 40 * step, 50}; };
  HWND window = PlaceWindow(place(1));
  QuixStart();
  int lastRebuild = 0;
  for (int step = 1; step <= 14; ++step) {
    RECT rc = place(step);
    // The window moves before every Step, so a rebuild picks up the place of that same Step: in
    // Step 7 the one starting at x = 290.
    MoveWindow(window, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    QuixStep();
    if (step == 1 || step == 7 || step == 13) lastRebuild = step;
    SCOPED_TRACE(testing::Message() << "step " << step);
    RECT built = place(lastRebuild);
    EXPECT_TRUE(PtInRegion(Q().WindowRgn, built.left + 5, built.top + 5));
    // Between rebuilds the region still holds the old place, and the window's present place must
    // be missing from it.
    EXPECT_EQ(PtInRegion(Q().WindowRgn, rc.left + 5, rc.top + 5), step == lastRebuild ? TRUE : FALSE);
  }
  QuixStop();
}

// Each Step moves the trails on by one entry and erases the box around the line that reaches the
// last one. Red paint laid over and around that box beforehand shows how far the erasing goes.
TEST(Quix, StepErasesTheBoxesOfTheLinesThatLeaveTheTrails) {
  test::PatternDesktop(640, 480);
  SeedRandom(3);
  QuixStart();
  const POINT start{320, 240};
  RECT firstStepBox[2] = {};
  auto droppedBox = [](const QuixSegment& s) {
    // What index 18 holds now is index 19 after the Step.
    return RECT{std::min(s.End1.TrailX[18], s.End2.TrailX[18]),
                std::min(s.End1.TrailY[18], s.End2.TrailY[18]),
                1 + std::max(s.End1.TrailX[18], s.End2.TrailX[18]),
                1 + std::max(s.End1.TrailY[18], s.End2.TrailY[18])};
  };
  auto in = [](const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  for (int step = 1; step <= 30; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    // Worked out before the Step, while the lines about to drop out are still at index 18.
    RECT boxes[2] = {droppedBox(Q().WhiteSegment), droppedBox(Q().BlackSegment)};
    if (step <= 19) {
      for (const RECT& b : boxes) ASSERT_EQ(b, (RECT{start.x, start.y, start.x + 1, start.y + 1}));
    }
    // The line of Step 1 enters at index 0, stands at index 18 after Step 19 and so drops out in
    // Step 20. Until then only copies of the start point leave, each a box of one pixel.
    if (step == 20) {
      EXPECT_EQ(boxes[0], firstStepBox[0]) << "the white line of the first Step";
      EXPECT_EQ(boxes[1], firstStepBox[1]) << "the black line of the first Step";
    }
    RECT marked[2] = {boxes[0], boxes[1]};
    // The red reaches 2 pixels beyond the box, which leaves a ring where repainting too much would
    // bring the wallpaper back.
    for (RECT& m : marked) {
      InflateRect(&m, 2, 2);
      test::FillDesktop(m, RGB(255, 0, 0));
    }
    QuixStep();
    if (step == 1) {
      for (int s = 0; s < 2; ++s) {
        const QuixSegment& seg = s == 0 ? Q().WhiteSegment : Q().BlackSegment;
        firstStepBox[s] = RECT{std::min(seg.End1.X, seg.End2.X), std::min(seg.End1.Y, seg.End2.Y),
                               1 + std::max(seg.End1.X, seg.End2.X), 1 + std::max(seg.End1.Y, seg.End2.Y)};
      }
    }
    // Inside a box the red is gone (wallpaper or a line drawn after); around it, outside both
    // boxes, nothing was repainted.
    for (const RECT& m : marked)
      for (int y = m.top; y < m.bottom; ++y)
        for (int x = m.left; x < m.right; ++x) {
          // Both boxes are checked because they can overlap: a pixel in the ring of one may
          // rightly be erased as part of the other.
          bool erased = in(boxes[0], x, y) || in(boxes[1], x, y);
          COLORREF px = DesktopPixel(x, y);
          if (erased) ASSERT_NE(px, RGB(255, 0, 0)) << x << ", " << y;
          else ASSERT_NE(px, WallpaperPixel(x, y)) << x << ", " << y;
        }
  }
  QuixStop();
}

// Every trail entry of a segment at one line, and its ends standing still, so that each
// Step draws that line 19 times over.
void HoldSegment(QuixSegment& s, POINT from, POINT to) {
  // Pointers to the ends are paired with the points, so the loop writes to the segment itself and
  // not to copies.
  for (auto [end, p] : {std::pair{&s.End1, from}, std::pair{&s.End2, to}}) {
    Put(*end, p.x, p.y, 0, 0);
    std::fill(end->TrailX, end->TrailX + QuixTrailLength, ToShort(p.x));
    std::fill(end->TrailY, end->TrailY + QuixTrailLength, ToShort(p.y));
  }
}

// Lines include their first point but not their last, so the white one covers x = 100 .. 199 and
// the black one y = 150 .. 249. They cross at 150, 200, where the colour shows which was drawn
// later.
TEST(Quix, DrawsWhiteThenBlackOverItWithoutTheEndPoints) {
  // A white line across, a black one down through its middle.
  const POINT whiteFrom{100, 200}, whiteTo{200, 200};
  const POINT blackFrom{150, 150}, blackTo{150, 250};
  constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
  struct Case {
    const char* why;
    int x, y;
    bool wallpaper;  // true: nothing drawn there
    COLORREF colour;
  } cases[] = {
      {"on the white line only: white", 120, 200, false, kWhite},
      {"the white line's first point: white", 100, 200, false, kWhite},
      {"on the black line only: black", 150, 170, false, kBlack},
      {"the black line's first point: black", 150, 150, false, kBlack},
      {"where they cross: black over white", 150, 200, false, kBlack},
      {"the white line's end point: not drawn", 200, 200, true, 0},
      {"the black line's end point: not drawn", 150, 250, true, 0},
      {"beside the white line: not drawn", 120, 201, true, 0},
  };
  test::PatternDesktop(640, 480);
  QuixStart();
  HoldSegment(Q().WhiteSegment, whiteFrom, whiteTo);
  HoldSegment(Q().BlackSegment, blackFrom, blackTo);
  // Wiped so that whatever is not wallpaper afterwards was drawn by this one Step.
  test::WipeDesktop();
  QuixStep();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    COLORREF ground = WallpaperPixel(c.x, c.y);
    // If the wallpaper were white or black here, a drawn pixel could not be told from an untouched
    // one.
    ASSERT_NE(ground, kWhite);
    ASSERT_NE(ground, kBlack);
    EXPECT_EQ(DesktopPixel(c.x, c.y), c.wallpaper ? ground : c.colour);
  }
  QuixStop();
}

TEST(Quix, StepThatFindsBusySetChangesAndDrawsNothing) {
  test::PatternDesktop(640, 480);
  PlaceWindow(RECT{400, 300, 500, 400});
  QuixStart();
  // Four Steps put the counter at 4, so the eight below would pass the rebuild of Step 7 if the
  // guard let them through.
  for (int i = 0; i < 4; ++i) QuixStep();
  Q().Busy = 1;
  const QuixState before = Q();
  const win::Image pixels = test::DesktopCopy();
  const win::LiveCounts objects = win::CountLiveObjects();
  for (int i = 0; i < 8; ++i) QuixStep();  // enough to reach a rebuild if it counted
  // Comparing the raw bytes covers positions, speeds and complete trails in one go.
  EXPECT_EQ(std::memcmp(&Q().WhiteSegment, &before.WhiteSegment, sizeof before.WhiteSegment), 0);
  EXPECT_EQ(std::memcmp(&Q().BlackSegment, &before.BlackSegment, sizeof before.BlackSegment), 0);
  EXPECT_EQ(Q().Busy, 1) << "left for the running Step to clear";
  EXPECT_EQ(Q().RgnRefreshCounter, before.RgnRefreshCounter);
  EXPECT_EQ(Q().WindowRgn, before.WindowRgn);
  EXPECT_EQ(test::FirstDifference(test::DesktopCopy(), pixels), "");
  EXPECT_EQ(win::CountLiveObjects(), objects);
  // With the guard cleared, the same call moves End1 by 3 again, which shows that Busy alone was
  // holding the Steps back.
  Q().Busy = 0;
  QuixStep();
  EXPECT_NE(Q().WhiteSegment.End1.X, before.WhiteSegment.End1.X);
  QuixStop();
}

TEST(Quix, StopDeletesTheRegionAndStartMakesANewOne) {
  test::PatternDesktop(640, 480);
  PlaceWindow(RECT{100, 100, 200, 200});
  const int regions = win::LiveObjects(win::ObjectKind::Region);
  QuixStart();
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Region), regions + 1);
  HRGN first = Q().WindowRgn;
  EXPECT_FALSE(PtInRegion(first, 150, 150)) << "empty until the first Step";
  QuixStep();
  // Read again after the Step, so the test does not depend on whether a rebuild keeps the handle
  // that Start made.
  HRGN built = Q().WindowRgn;
  EXPECT_TRUE(PtInRegion(built, 150, 150));
  QuixStop();
  EXPECT_FALSE(Q().WindowRgn);
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Region), regions);
  QuixStart();
  ASSERT_TRUE(Q().WindowRgn);
  EXPECT_NE(Q().WindowRgn, built);
  EXPECT_FALSE(PtInRegion(Q().WindowRgn, 150, 150)) << "a new empty region, not the old one";
  // DeleteObject refuses a handle that no longer exists, so FALSE proves that Stop had already
  // deleted the region.
  EXPECT_EQ(DeleteObject(built), FALSE) << "the old region is gone";
  QuixStop();
}

TEST(Quix, RunsAsRowTwoAndLeavesNoObjectBehind) {
  test::ConfigFolder config;
  test::FreshDesktop();
  PlaceWindow(RECT{200, 150, 400, 300});
  ASSERT_EQ(test::StartProgram("2"), 1);
  EXPECT_EQ(CurrentPattern, 2);
  win::headless::RunFor(1050);
  // The counter wraps at 6, in keeping with a rebuild every sixth Step: ten Steps leave it at 4.
  EXPECT_EQ(Q().RgnRefreshCounter, 10 % 6) << "one Step every 100 ms";
  EXPECT_TRUE(PtInRegion(Q().WindowRgn, 300, 200));

  SelectPattern(0);
  win::headless::RunFor(1);
  const win::LiveCounts before = win::CountLiveObjects();
  for (int cycle = 0; cycle < 40; ++cycle) {
    SelectPattern(2);
    // Long enough to reach the rebuilds of Steps 7 and 13 in each cycle, so a region lost while
    // rebuilding would show up in the count as well as one lost by Stop.
    win::headless::RunFor(1500);
    SelectPattern(0);
    win::headless::RunFor(1);
  }
  EXPECT_EQ(win::CountLiveObjects(), before);
}

}  // namespace
