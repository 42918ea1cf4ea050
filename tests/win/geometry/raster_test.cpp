// Tests of the spans the layer draws: lines without their end point, rectangle outlines and
// interiors, the inscribed ellipse, fills, and clipping to a rectangle or a region.
#include "win/geometry/raster.h"
#include "win/geometry/region.h"

#include "pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <queue>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace geometry_test;
using win::Region;
namespace raster = win::raster;

// Starts from an empty vector because raster::Line appends, so the result holds one call's spans
// and can go straight to ExpectWellFormed.
std::vector<Span> LineSpans(int x0, int y0, int x1, int y1) {
  std::vector<Span> out;
  raster::Line(x0, y0, x1, y1, out);
  return out;
}

// ---------------------------------------------------------------------------------------
// Lines

TEST(Line, RaisedBlockEdgeIsLeftColumnAndTopRowWithoutTopRightPixel) {
  // The block's light edge: MoveTo(l, b - 1), LineTo(l, t), LineTo(r - 1, t) on a 30 x 15
  // block, over its Rectangle outline.
  const RECT block{1, 40, 31, 55};
  std::vector<Span> white;
  // The first line starts at the bottom-left pixel and stops short of (1, 40). The second starts
  // there, so the corner is drawn once: 14 pixels of column (y 41 to 54) plus 29 of row (x 1 to
  // 29) make 43.
  raster::Line(block.left, block.bottom - 1, block.left, block.top, white);
  raster::Line(block.left, block.top, block.right - 1, block.top, white);

  PixelSet expected;
  for (int y = block.top; y < block.bottom; ++y) expected.insert({block.left, y});
  for (int x = block.left; x < block.right - 1; ++x) expected.insert({x, block.top});
  const PixelSet drawn = Pixels(white);
  EXPECT_EQ(drawn, expected) << Picture(block, drawn);
  EXPECT_FALSE(drawn.count({block.right - 1, block.top})) << "top-right corner must stay black";

  std::vector<Span> outline;
  raster::RectangleOutline(block, outline);
  const PixelSet black = Pixels(outline);
  for (const Pixel& p : drawn) EXPECT_TRUE(black.count(p)) << p.first << "," << p.second;
  // What stays black: the bottom row, the right column, and so the top-right corner.
  PixelSet staysBlack;
  for (const Pixel& p : black)
    if (!drawn.count(p)) staysBlack.insert(p);
  PixelSet expectedBlack;
  // Starts one pixel in because the bottom-left pixel is the first line's start and so is white.
  // With the outline's 86 pixels and 43 drawn over, 43 must remain: 29 here plus 15 in the right
  // column, less the shared bottom-right one.
  for (int x = block.left + 1; x < block.right; ++x) expectedBlack.insert({x, block.bottom - 1});
  for (int y = block.top; y < block.bottom; ++y) expectedBlack.insert({block.right - 1, y});
  EXPECT_EQ(staysBlack, expectedBlack) << Picture(block, staysBlack);
}

// Going up from y 54 to y 40 sets rows 54 down to 41, which as a half-open rectangle is top 41,
// bottom 55. The line to the right keeps its start, x 1, and loses x 30.
TEST(Line, VerticalLineUpSetsEveryRowButTheEnd) {
  // Each line alone, as the block's edge uses them.
  EXPECT_EQ(Pixels(LineSpans(1, 54, 1, 40)), RectPixels({1, 41, 2, 55}));
  EXPECT_EQ(Pixels(LineSpans(1, 40, 30, 40)), RectPixels({1, 40, 30, 41}));
}

TEST(Line, AxisAndDiagonalLinesStepOnePixelAtATime) {
  struct Case {
    const char* what;
    int dx, dy;  // unit step
  };
  const Case cases[] = {
      {"right", 1, 0},      {"left", -1, 0},       {"down", 0, 1},       {"up", 0, -1},
      {"down-right", 1, 1}, {"up-left", -1, -1},   {"down-left", -1, 1}, {"up-right", 1, -1},
  };
  for (const Case& c : cases) {
    for (int length : {1, 2, 7, 40}) {
      SCOPED_TRACE(std::string(c.what) + " length " + std::to_string(length));
      // With this start the longer lines cross zero: left by 40 runs from x 13 to -26, and down by
      // 7 from y -5 to 1. Rounding that differs for negative coordinates would show up here.
      const int x0 = 13, y0 = -5;
      const std::vector<Span> spans = LineSpans(x0, y0, x0 + c.dx * length, y0 + c.dy * length);
      // Lines going up or left must also come out sorted by row and column, so the order of the
      // spans may not follow the direction of drawing.
      ExpectWellFormed(spans);
      PixelSet expected;
      for (int k = 0; k < length; ++k) expected.insert({x0 + c.dx * k, y0 + c.dy * k});
      EXPECT_EQ(Pixels(spans), expected);
    }
  }
}

TEST(Line, ZeroLengthDrawsNothing) {
  for (const Pixel& p : {Pixel{0, 0}, Pixel{-7, 300}, Pixel{32767, -32768}}) {
    SCOPED_TRACE(std::to_string(p.first) + "," + std::to_string(p.second));
    EXPECT_TRUE(LineSpans(p.first, p.second, p.first, p.second).empty());
  }
}

TEST(Line, TiesGoToTheSmallerCoordinate) {
  struct Case {
    const char* why;
    int x1, y1;
    PixelSet expected;
  };
  // For the line to (4, 1) the exact y at x 2 is 0.5, and the smaller neighbour is 0. For (4, -1)
  // it is -0.5, and the smaller is -1. The rule therefore follows the coordinate's value, not the
  // distance from the start.
  const Case cases[] = {
      {"flat, down: half-way at x 2 stays up", 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {"flat, up: half-way at x 2 goes up", 4, -1, {{0, 0}, {1, 0}, {2, -1}, {3, -1}}},
      {"steep, right: half-way at y 2 stays left", 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
      {"steep, left: half-way at y 2 goes left", -1, 4, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Pixels(LineSpans(0, 0, c.x1, c.y1)), c.expected);
  }
}

// Every line from a few origins to every end point within 12 pixels.
TEST(Line, AnySlopeFollowsTheExactLineOnePixelPerStep) {
  for (const Pixel& from : {Pixel{0, 0}, Pixel{-20, 7}, Pixel{500, -300}}) {
    for (int dy = -12; dy <= 12; ++dy) {
      for (int dx = -12; dx <= 12; ++dx) {
        // With no length n would be 0 and no start pixel would be drawn, so the checks below do
        // not apply. ZeroLengthDrawsNothing has this case.
        if (dx == 0 && dy == 0) continue;
        std::ostringstream trace;
        trace << "(" << from.first << "," << from.second << ") by (" << dx << "," << dy << ")";
        SCOPED_TRACE(trace.str());
        const int x0 = from.first, y0 = from.second;
        const std::vector<Span> spans = LineSpans(x0, y0, x0 + dx, y0 + dy);
        ExpectWellFormed(spans);
        const PixelSet drawn = Pixels(spans);

        // A perfect diagonal counts as not steep. Either axis would do for it, since the minor
        // coordinate then moves one pixel per step and the error e below is 0.
        const bool steep = std::abs(dy) > std::abs(dx);
        const int n = std::max(std::abs(dx), std::abs(dy));
        ASSERT_EQ(static_cast<int>(drawn.size()), n) << "one pixel per step of the major axis";
        EXPECT_TRUE(drawn.count({x0, y0})) << "the start point is drawn";
        EXPECT_FALSE(drawn.count({x0 + dx, y0 + dy})) << "the end point is not";

        // Each pixel is the exact line's nearest at its step, a tie taking the smaller one:
        // with e = 2 n (pixel - exact), -n <= e < n.
        std::set<int> majors;
        for (const auto& [x, y] : drawn) {
          const int major = steep ? y - y0 : x - x0, minor = steep ? x - x0 : y - y0;
          const int majorDelta = steep ? dy : dx, minorDelta = steep ? dx : dy;
          // Turns the signed offset along the major axis into a step count, 0 at the start point
          // and n - 1 at the last drawn pixel. The major delta is never 0 here because n is at
          // least 1.
          const int step = major * (majorDelta > 0 ? 1 : -1);
          EXPECT_TRUE(step >= 0 && step < n) << x << "," << y << " is beyond the line";
          majors.insert(step);
          // Scaling by 2 n keeps the half-way test in integers. For a line by (4, 1) at step 2,
          // pixel y 0 gives 2 * (0 * 4 - 2 * 1) = -4, which is -n and allowed; y 1 would give +4,
          // which is n and refused. So the uneven bounds are the tie rule itself.
          const long e = 2L * (static_cast<long>(minor) * n - static_cast<long>(step) * minorDelta);
          EXPECT_TRUE(-n <= e && e < n) << x << "," << y << " is not the nearest pixel";
        }
        // The pixel count alone would allow two pixels at one step and none at another. n distinct
        // steps among n pixels mean exactly one at each.
        EXPECT_EQ(static_cast<int>(majors.size()), n);

        // Drawn backwards, the same pixels but for the two ends.
        PixelSet backwards = Pixels(LineSpans(x0 + dx, y0 + dy, x0, y0));
        // The backward line draws its own start, which the forward line leaves out, and omits (x0,
        // y0), which the forward line draws. After swapping these two the sets match only because
        // ties do not depend on direction.
        backwards.erase({x0 + dx, y0 + dy});
        backwards.insert({x0, y0});
        EXPECT_EQ(backwards, drawn);
      }
    }
  }
}

TEST(Line, VeryLongLineReachesItsEnd) {
  // Coordinates far apart: no overflow in the step arithmetic.
  const std::vector<Span> spans = LineSpans(-40000, 3, 40000, -2);
  ExpectWellFormed(spans);
  ASSERT_FALSE(spans.empty());
  int pixels = 0;
  // Adds up lengths instead of building a set of 80000 pixels. The sum counts each pixel once
  // because ExpectWellFormed has already checked that the spans do not overlap.
  for (const Span& s : spans) pixels += s.x1 - s.x0;
  EXPECT_EQ(pixels, 80000);
  // Spans are sorted by row, so the front one belongs to the end of this rising line and the back
  // one to its start. The back span is the last in row 3 yet begins at the line's first pixel, so
  // that whole row has to be a single span.
  EXPECT_EQ(spans.front().y, -2);
  EXPECT_EQ(spans.back().y, 3);
  EXPECT_EQ(spans.back().x0, -40000);
  EXPECT_EQ(spans.front().x1, 40000);
}

// ---------------------------------------------------------------------------------------
// Rectangles and fills

PixelSet BorderOf(const RECT& rc) {
  PixelSet out;
  for (const Pixel& p : RectPixels(rc))
    if (p.first == rc.left || p.first == rc.right - 1 || p.second == rc.top ||
        p.second == rc.bottom - 1)
      out.insert(p);
  return out;
}

TEST(Rectangle, BlockOutlineIsTheBorderAndInteriorTheRest) {
  const RECT block{609, 184, 639, 199};
  std::vector<Span> outline, interior;
  raster::RectangleOutline(block, outline);
  raster::RectangleInterior(block, interior);
  ExpectWellFormed(outline);
  ExpectWellFormed(interior);
  const PixelSet o = Pixels(outline), i = Pixels(interior);
  EXPECT_EQ(o, BorderOf(block)) << Picture(block, o, i);
  // Two full rows of 30 and two columns of 13, the height of 15 less the corner rows already
  // counted, give 86.
  EXPECT_EQ(o.size(), 2u * 30 + 2u * 13);
  EXPECT_EQ(i, RectPixels({610, 185, 638, 198})) << Picture(block, o, i);
}

TEST(Rectangle, OutlineAndInteriorSplitTheRectangle) {
  struct Case {
    const char* what;
    RECT rc;
    RECT ordered;  // the same corners in order
  };
  // The raster calls get `rc`, while BorderOf, RectPixels and Picture get `ordered`, because those
  // helpers do not swap corners. Swapping moves edges, not pixels: left 31 and right 1 still cover
  // x 1 to 30.
  const Case cases[] = {
      {"one pixel", {5, 5, 6, 6}, {5, 5, 6, 6}},
      {"one column: all outline", {5, 5, 6, 12}, {5, 5, 6, 12}},
      {"one row: all outline", {-3, 5, 9, 6}, {-3, 5, 9, 6}},
      {"two wide: all outline", {5, 5, 7, 12}, {5, 5, 7, 12}},
      {"two high: all outline", {5, 5, 12, 7}, {5, 5, 12, 7}},
      {"three by three: one inside", {0, 0, 3, 3}, {0, 0, 3, 3}},
      {"block", {1, 40, 31, 55}, {1, 40, 31, 55}},
      {"right before left", {31, 40, 1, 55}, {1, 40, 31, 55}},
      {"bottom above top", {1, 55, 31, 40}, {1, 40, 31, 55}},
      {"both swapped", {31, 55, 1, 40}, {1, 40, 31, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Span> outline, interior;
    raster::RectangleOutline(c.rc, outline);
    raster::RectangleInterior(c.rc, interior);
    ExpectWellFormed(outline);
    ExpectWellFormed(interior);
    const PixelSet o = Pixels(outline), i = Pixels(interior);
    EXPECT_TRUE(Intersection(o, i).empty()) << Picture(c.ordered, o, i);
    EXPECT_EQ(Union(o, i), RectPixels(c.ordered)) << Picture(c.ordered, o, i);
    EXPECT_EQ(o, BorderOf(c.ordered)) << Picture(c.ordered, o, i);
  }
}

TEST(Rectangle, WithoutWidthOrHeightDrawsNothing) {
  for (const RECT& rc : {RECT{}, RECT{5, 5, 5, 20}, RECT{5, 5, 20, 5}, RECT{-4, 9, -4, 9}}) {
    SCOPED_TRACE(std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
                 std::to_string(rc.right) + "," + std::to_string(rc.bottom));
    // All five calls append to the same vector, so a span from any one of them fails the check at
    // the end.
    std::vector<Span> spans;
    raster::RectangleOutline(rc, spans);
    raster::RectangleInterior(rc, spans);
    raster::EllipseOutline(rc, spans);
    raster::EllipseInterior(rc, spans);
    raster::Fill(rc, spans);
    EXPECT_TRUE(spans.empty());
  }
}

TEST(Fill, CoversTheRectangleAndNothingWhenEmptyOrInverted) {
  struct Case {
    const char* what;
    RECT rc;
    PixelSet expected;
  };
  // The inverted rectangle is the same one that RectangleOutline and RectangleInterior put in
  // order. Fill must give nothing for it, so the two kinds of call may not share one step that
  // orders the corners.
  const Case cases[] = {
      {"block", {1, 40, 31, 55}, RectPixels({1, 40, 31, 55})},
      {"one pixel", {-1, -1, 0, 0}, {{-1, -1}}},
      {"empty", {3, 3, 3, 8}, {}},
      {"inverted: FillRect does not swap", {31, 55, 1, 40}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Span> spans;
    raster::Fill(c.rc, spans);
    ExpectWellFormed(spans);
    EXPECT_EQ(Pixels(spans), c.expected);
  }
}

TEST(Raster, AppendsAfterWhatIsThere) {
  // A Span is {y, x0, x1}, so this one is the pixel (0, -100). The 2 x 2 fill must leave it in
  // front and add one span per row, which makes three.
  std::vector<Span> spans{{-100, 0, 1}};
  raster::Fill({0, 0, 2, 2}, spans);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0], (Span{-100, 0, 1}));
  EXPECT_EQ(spans[1], (Span{0, 0, 2}));
  EXPECT_EQ(spans[2], (Span{1, 0, 2}));
}

// ---------------------------------------------------------------------------------------
// Ellipses

struct EllipsePixels {
  PixelSet outline, interior;
};

// The two parts go into separate vectors because ExpectWellFormed holds for what one call appends;
// together they would not be sorted. `box` may have its corners in any order, as
// CornersInAnyOrderGiveTheSameShape relies on.
EllipsePixels DrawEllipse(const RECT& box) {
  std::vector<Span> outline, interior;
  raster::EllipseOutline(box, outline);
  raster::EllipseInterior(box, interior);
  ExpectWellFormed(outline);
  ExpectWellFormed(interior);
  return {Pixels(outline), Pixels(interior)};
}

// Runs of one row of a pixel set, as (first, last + 1).
std::vector<std::pair<int, int>> RowRuns(const PixelSet& set, int y, const RECT& box) {
  std::vector<std::pair<int, int>> runs;
  for (int x = box.left; x < box.right; ++x) {
    if (!set.count({x, y})) continue;
    if (!runs.empty() && runs.back().second == x)
      ++runs.back().second;
    else
      runs.push_back({x, x + 1});
  }
  return runs;
}

// The checks every ellipse must pass; `box` has its corners in order.
void ExpectEllipseShape(const RECT& box, const EllipsePixels& e) {
  const PixelSet shape = Union(e.outline, e.interior);
  const std::string picture = Picture(box, e.outline, e.interior);
  EXPECT_TRUE(Intersection(e.outline, e.interior).empty()) << picture;

  // Inside the box, touching all four of its sides.
  int minX = box.right, maxX = box.left - 1, minY = box.bottom, maxY = box.top - 1;
  for (const auto& [x, y] : e.outline) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  for (const auto& [x, y] : shape)
    ASSERT_TRUE(x >= box.left && x < box.right && y >= box.top && y < box.bottom) << picture;
  EXPECT_EQ(minX, box.left) << picture;
  EXPECT_EQ(maxX, box.right - 1) << picture;
  EXPECT_EQ(minY, box.top) << picture;
  EXPECT_EQ(maxY, box.bottom - 1) << picture;

  // Symmetric about both centre lines.
  for (const auto& [x, y] : e.outline) {
    // The first and last columns add up to left + right - 1, and so does each mirrored pair. In a
    // box from 0 to 14, column 0 goes with 13 and column 6 with 7.
    EXPECT_TRUE(e.outline.count({box.left + box.right - 1 - x, y})) << x << "," << y << picture;
    EXPECT_TRUE(e.outline.count({x, box.top + box.bottom - 1 - y})) << x << "," << y << picture;
  }
  for (const auto& [x, y] : e.interior) {
    EXPECT_TRUE(e.interior.count({box.left + box.right - 1 - x, y})) << x << "," << y << picture;
    EXPECT_TRUE(e.interior.count({x, box.top + box.bottom - 1 - y})) << x << "," << y << picture;
  }

  // Convex: each row of the shape is one run, no narrower than the rows further out; each
  // row of the interior at most one run.
  int previousWidth = 0;
  // Going from the top to the middle is enough for the widths, as the symmetry checks above tie
  // the lower half to the upper one.
  for (int y = box.top; y < (box.top + box.bottom) / 2; ++y) {
    const auto runs = RowRuns(shape, y, box);
    ASSERT_EQ(runs.size(), 1u) << "row " << y << picture;
    const int width = runs[0].second - runs[0].first;
    EXPECT_GE(width, previousWidth) << "row " << y << picture;
    previousWidth = width;
  }
  for (int y = box.top; y < box.bottom; ++y) {
    EXPECT_EQ(RowRuns(shape, y, box).size(), 1u) << "row " << y << picture;
    EXPECT_LE(RowRuns(e.interior, y, box).size(), 1u) << "row " << y << picture;
  }

  // The interior is strictly inside: every pixel of it has all four side neighbours in the
  // shape, and every outline pixel has one outside.
  auto sidesInShape = [&](int x, int y) {
    return shape.count({x - 1, y}) && shape.count({x + 1, y}) && shape.count({x, y - 1}) &&
           shape.count({x, y + 1});
  };
  for (const auto& [x, y] : e.interior) EXPECT_TRUE(sidesInShape(x, y)) << x << "," << y << picture;
  for (const auto& [x, y] : e.outline) EXPECT_FALSE(sidesInShape(x, y)) << x << "," << y << picture;

  // The outline is one closed curve: all its pixels are 8-connected.
  PixelSet seen{*e.outline.begin()};
  std::queue<Pixel> todo;
  todo.push(*e.outline.begin());
  while (!todo.empty()) {
    const auto [x, y] = todo.front();
    todo.pop();
    for (int ny = y - 1; ny <= y + 1; ++ny)
      for (int nx = x - 1; nx <= x + 1; ++nx)
        if (e.outline.count({nx, ny}) && seen.insert({nx, ny}).second) todo.push({nx, ny});
  }
  EXPECT_EQ(seen.size(), e.outline.size()) << "outline is not connected" << picture;
}

TEST(Ellipse, EveryBoxSizeGivesAConvexSymmetricShapeTouchingAllSides) {
  for (int h = 1; h <= 34; ++h) {
    for (int w = 1; w <= 34; ++w) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      // From width 10 on the box reaches past x 0, so the sizes also cover boxes with columns on
      // both sides of zero. At width or height 1 or 2 the shape can have no interior, since no
      // pixel has four side neighbours.
      const RECT box{-9, 20, -9 + w, 20 + h};
      ExpectEllipseShape(box, DrawEllipse(box));
    }
  }
}

TEST(Ellipse, AreaIsThatOfTheInscribedEllipse) {
  // Up to a rim of about one pixel: wide enough for rounding, far too narrow for a shape
  // that is a rectangle or a diamond.
  for (const auto& [w, h] : {std::pair{14, 14}, {30, 15}, {40, 40}, {101, 37}, {3, 200},
                             {640, 480}, {1000, 999}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const EllipsePixels e = DrawEllipse({0, 0, w, h});
    const double area = static_cast<double>(e.outline.size() + e.interior.size());
    const double ideal = std::numbers::pi * w * h / 4;
    // For 14 x 14 the ideal is about 153.9 and the tolerance 22.4. A full square has 196 pixels
    // and a diamond about 98, both outside it; the ball drawn below has 148.
    EXPECT_NEAR(area, ideal, (w + h) * 0.8);
  }
}

TEST(Ellipse, LargeBoxKeepsItsShape) {
  // Large enough that the products in the inside test need more than 64 bits.
  const int w = 60001, h = 40000;
  std::vector<Span> outline, interior;
  raster::EllipseOutline({-30000, -20000, -30000 + w, 20000}, outline);
  raster::EllipseInterior({-30000, -20000, -30000 + w, 20000}, interior);
  ExpectWellFormed(outline);
  ExpectWellFormed(interior);
  long area = 0;
  // Keeps one range per row instead of a pixel set, which would need about 1.9 billion entries.
  // The outline and interior spans of a row widen the same range.
  std::map<int, std::pair<int, int>> rows;  // y -> leftmost, rightmost + 1 of the shape
  for (const std::vector<Span>* part : {&outline, &interior}) {
    for (const Span& s : *part) {
      area += s.x1 - s.x0;
      auto [it, added] = rows.try_emplace(s.y, s.x0, s.x1);
      it->second = {std::min(it->second.first, s.x0), std::max(it->second.second, s.x1)};
    }
  }
  // h distinct rows, together with the first and last row checked next, leave no room for a gap.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(h));
  EXPECT_EQ(rows.begin()->first, -20000);
  EXPECT_EQ(rows.rbegin()->first, 19999);
  EXPECT_EQ(rows[0], std::make_pair(-30000, 30001));
  for (const auto& [y, run] : rows) {
    // The box spans x -30000 to 30001, so a centred run has ends that add up to 1. The height is
    // even, so row y mirrors to -1 - y: row 0 pairs with -1, and 19999 with -20000.
    ASSERT_EQ(run.first + run.second, 1) << "row " << y << " is not centred";
    ASSERT_EQ(rows[-1 - y], run) << "row " << y << " is not mirrored";
  }
  EXPECT_NEAR(static_cast<double>(area), std::numbers::pi * w * h / 4, (w + h) * 0.8);
}

TEST(Ellipse, CornersInAnyOrderGiveTheSameShape) {
  const RECT ordered{10, 20, 24, 31};
  const EllipsePixels expected = DrawEllipse(ordered);
  for (const RECT& rc : {RECT{24, 20, 10, 31}, RECT{10, 31, 24, 20}, RECT{24, 31, 10, 20}}) {
    SCOPED_TRACE(std::to_string(rc.left) + "," + std::to_string(rc.top));
    const EllipsePixels e = DrawEllipse(rc);
    EXPECT_EQ(e.outline, expected.outline);
    EXPECT_EQ(e.interior, expected.interior);
  }
}

// The ball: the ellipse in the 14 x 14 square around its centre.
//   .....####.....
//   ...##oooo##...
//   ..#oooooooo#..
//   .#oooooooooo#.
//   .#oooooooooo#.
//   #oooooooooooo#
//   #oooooooooooo#
//   #oooooooooooo#
//   #oooooooooooo#
//   .#oooooooooo#.
//   .#oooooooooo#.
//   ..#oooooooo#..
//   ...##oooo##...
//   .....####.....
TEST(Ellipse, BallIsRound) {
  const std::string ball =
      "\n"
      ".....####.....\n"
      "...##oooo##...\n"
      "..#oooooooo#..\n"
      ".#oooooooooo#.\n"
      ".#oooooooooo#.\n"
      "#oooooooooooo#\n"
      "#oooooooooooo#\n"
      "#oooooooooooo#\n"
      "#oooooooooooo#\n"
      ".#oooooooooo#.\n"
      ".#oooooooooo#.\n"
      "..#oooooooo#..\n"
      "...##oooo##...\n"
      ".....####.....\n";
  for (const Pixel& centre : {Pixel{7, 7}, Pixel{320, 473}, Pixel{-3, 10}}) {
    SCOPED_TRACE(std::to_string(centre.first) + "," + std::to_string(centre.second));
    // With an even size the centre is a corner between pixels: seven columns lie on each side,
    // centre - 7 to centre - 1 and centre to centre + 6. The picture must come out the same at
    // each centre, including the one whose box begins at x -10.
    const RECT box{centre.first - 7, centre.second - 7, centre.first + 7, centre.second + 7};
    const EllipsePixels e = DrawEllipse(box);
    EXPECT_EQ(Picture(box, e.outline, e.interior), ball);
    ExpectEllipseShape(box, e);
  }
}

// The rows of an ellipse are worked out once for a box size and kept for the next call: each
// size drawn after another (sharing its width, its height, or neither), anywhere, must still
// be the shape its size gives when drawn first, moved there.
TEST(Ellipse, EachBoxSizeDrawnAfterAnotherIsItsOwnShapeWhereverItLies) {
  // 14 x 14 comes back after a size with the same height and again after one sharing nothing. 14 x
  // 20 and 20 x 14 follow each other, so rows kept by only one dimension, or without regard to
  // which is which, would give a wrong shape.
  const std::pair<int, int> sizes[] = {{14, 14}, {14, 20}, {20, 14}, {14, 14}, {15, 14}, {14, 15},
                                       {1, 14},  {14, 1},  {200, 3}, {3, 200}, {14, 14}, {13, 13}};
  auto moved = [](std::vector<Span> spans, int dx, int dy) {
    for (Span& s : spans) s.y += dy, s.x0 += dx, s.x1 += dx;
    return spans;
  };
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const auto [w, h] = sizes[i];
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " after " +
                 (i ? std::to_string(sizes[i - 1].first) + " x " + std::to_string(sizes[i - 1].second) : "none"));
    const int x = int(i) * 37 - 100, y = 50 - int(i) * 11;
    std::vector<Span> interior, outline;
    // The previous round ended by drawing sizes[i - 1], so this call is the one that meets rows
    // kept for another size. Interior comes first here and outline first below, so each of them
    // has to work both as the first call for a size and as the second.
    raster::EllipseInterior({x, y, x + w, y + h}, interior);
    raster::EllipseOutline({x, y, x + w, y + h}, outline);
    // The same size on its own: after a size that shares nothing with it.
    std::vector<Span> other, aloneOutline, aloneInterior;
    // Differs from w x h in both width and height, so the calls after it cannot reuse its rows.
    // The spans themselves are not looked at.
    raster::EllipseOutline({0, 0, w + 3, h + 5}, other);
    raster::EllipseOutline({0, 0, w, h}, aloneOutline);
    raster::EllipseInterior({0, 0, w, h}, aloneInterior);
    // Compares span lists, not pixel sets, so the way rows are cut into spans must also be
    // independent of position and of what was drawn before.
    EXPECT_EQ(outline, moved(aloneOutline, x, y));
    EXPECT_EQ(interior, moved(aloneInterior, x, y));
  }
}

// ---------------------------------------------------------------------------------------
// Clipping

// A mixed bag of sorted, disjoint spans from several shapes.
std::vector<Span> Scene() {
  std::vector<Span> part;
  raster::EllipseOutline({-5, -5, 40, 30}, part);
  raster::Line(-10, 12, 50, 3, part);
  raster::Fill({20, -8, 31, 40}, part);
  return SpansOf(Pixels(part));
}

TEST(Clip, KeepsExactlyThePixelsInsideTheBounds) {
  const std::vector<Span> scene = Scene();
  const PixelSet all = Pixels(scene);
  // In turn: bounds that cut the scene, bounds that hold all of it, a single pixel inside the
  // filled block, no width, and swapped corners. The last must keep nothing, as RectPixels does
  // not swap.
  for (const RECT& bounds : {RECT{0, 0, 30, 20}, RECT{-100, -100, 100, 100}, RECT{25, 0, 26, 1},
                             RECT{10, 10, 10, 20}, RECT{30, 20, 0, 0}}) {
    SCOPED_TRACE(std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
                 std::to_string(bounds.right) + "," + std::to_string(bounds.bottom));
    // Clip changes the list in place, so each case works on its own copy.
    std::vector<Span> spans = scene;
    raster::Clip(spans, bounds);
    ExpectWellFormed(spans);
    EXPECT_EQ(Pixels(spans), Intersection(all, RectPixels(bounds)));
  }
}

TEST(ClipToRegion, KeepsExactlyThePixelsInTheRegion) {
  Region holes{RECT{-20, -20, 60, 50}};
  holes.Subtract(Region{RECT{0, 0, 10, 10}});
  holes.Subtract(Region{RECT{15, 5, 25, 35}});
  Region windows{RECT{0, 0, 12, 8}};
  windows.Union(Region{RECT{30, -2, 33, 40}});
  windows.Union(Region{RECT{5, 25, 45, 28}});

  // Shapes that lie wholly in the region are kept whole; a region that misses one pixel of
  // the shape, or only its box's corners, does not hold it.
  const Region around{RECT{-10, -10, 50, 40}};
  // Three stacked rectangles of different widths meet at y 5 and y 20, and each is wide enough for
  // the ellipse's box. The shape is held by all of them together, though by no single one.
  Region bands{RECT{-6, -6, 41, 5}};
  bands.Union(Region{RECT{-10, 5, 45, 20}});
  bands.Union(Region{RECT{-7, 20, 40, 31}});
  Region allButOne = around;
  // (17, 12) is the centre pixel of the box -5..40 by -5..30 and so lies in the interior. Taking
  // the shape as wholly held would wrongly keep it.
  allButOne.Subtract(Region{RECT{17, 12, 18, 13}});
  Region ellipseBox{RECT{-5, -5, 40, 30}};
  Region lessCorners = ellipseBox;
  for (const RECT& corner : {RECT{-5, -5, -4, -4}, RECT{39, -5, 40, -4}, RECT{-5, 29, -4, 30}, RECT{39, 29, 40, 30}})
    lessCorners.Subtract(Region{corner});

  std::vector<Span> scene;
  raster::EllipseInterior({-5, -5, 40, 30}, scene);
  const PixelSet all = Pixels(scene);
  for (const auto& [what, keep] :
       {std::pair{"a rectangle with holes", holes}, {"three windows", windows},
        {"nothing", Region{}}, {"all of it, one rectangle", around}, {"all of it, in bands", bands},
        {"all but one pixel", allButOne}, {"the box less its corners", lessCorners}}) {
    SCOPED_TRACE(what);
    // A marker already in the list shows that clipping appends. It also keeps `out` from being
    // empty for the empty region, and is erased before the comparison.
    std::vector<Span> out{{-1000, 0, 1}};
    raster::ClipToRegion(scene, keep, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), (Span{-1000, 0, 1})) << "appends";
    out.erase(out.begin());
    ExpectWellFormed(out);
    PixelSet expected;
    // The expected set asks the region about each pixel separately, so it does not depend on how
    // ClipToRegion walks spans and bands.
    for (const Pixel& p : all)
      if (keep.Contains(p.first, p.second)) expected.insert(p);
    EXPECT_EQ(Pixels(out), expected);
  }
}

TEST(ClipToRegion, SpansBeyondTheSixteenBitRangeFallOutside) {
  const Region everything{RECT{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}};
  // Cut down to 16 bits, 40000 would become -25536 and -40000 would become 25536, both inside the
  // region. The first and last spans must therefore be dropped by their full row value, and the
  // other two cut at the region's sides.
  const std::vector<Span> in{{-40000, 0, 10}, {0, -40000, -32760}, {5, 32760, 40000},
                             {40000, 0, 10}};
  std::vector<Span> out;
  raster::ClipToRegion(in, everything, out);
  // The region's right side is exclusive, so the last column kept is 32766 and the span ends at
  // 32767. Its left side is inclusive, so the other span starts at -32768.
  EXPECT_EQ(out, (std::vector<Span>{{0, -32768, -32760}, {5, 32760, 32767}}));
}

}  // namespace
