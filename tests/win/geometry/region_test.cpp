// Tests of win::Region: set operations checked pixel by pixel, equality of empty regions,
// overlap at exclusive edges, the 16-bit clamp, and copies that own their own pixels.
#include "win/headless/headless.h"
#include "win/geometry/region.h"
#include "win/win.h"
#include "win/drawing/objects.h"

#include "pixels.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <memory>
#include <climits>
#include <random>
#include <string>
#include <utility>

namespace {

using namespace geometry_test;
using win::Region;

// The pixels of a region inside `area`, asked one at a time.
PixelSet PixelsOf(const Region& region, const RECT& area) {
  // Pixels outside `area` go unseen, so the caller must pass an area that covers the whole region,
  // with some margin if stray pixels are to be caught.
  PixelSet out;
  for (const Pixel& p : RectPixels(area))
    if (region.Contains(p.first, p.second)) out.insert(p);
  return out;
}

// Adds up the rectangles from Rects(), which gives the true pixel count only while they do not
// overlap; ExpectRectsDescribe checks that. Unlike PixelsOf it is not limited to an area.
long Area(const Region& region) {
  long area = 0;
  for (const RECT& rc : region.Rects()) area += long{rc.right - rc.left} * (rc.bottom - rc.top);
  return area;
}

// The region's rectangles: in bands top to bottom, left to right in a band, never touching
// another rectangle's pixels, and together exactly the region.
void ExpectRectsDescribe(const Region& region, const RECT& area) {
  // Two overlapping squares {0,0,10,10} and {5,5,15,15} show the form expected: their union is
  // three bands, {0,0,10,5}, {0,5,15,10} and {5,10,15,15}, with 50 + 75 + 50 = 175 pixels.
  const std::vector<RECT> rects = region.Rects();
  PixelSet covered;
  long total = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const RECT& rc = rects[i];
    EXPECT_TRUE(rc.left < rc.right && rc.top < rc.bottom);
    // Comparing each rectangle with the one before it is enough for the order: either a lower band
    // begins, or the band is the same, with equal top and bottom, and this one lies to the right.
    if (i > 0) {
      const RECT& before = rects[i - 1];
      EXPECT_TRUE(before.top < rc.top ||
                  (before.top == rc.top && before.bottom == rc.bottom && before.right <= rc.left));
    }
    const PixelSet p = RectPixels(rc);
    // The set keeps a shared pixel once while `total` counts it for every rectangle, so the two
    // numbers differ as soon as any two rectangles overlap.
    covered.insert(p.begin(), p.end());
    total += static_cast<long>(p.size());
  }
  EXPECT_EQ(static_cast<long>(covered.size()), total) << "rectangles overlap";
  EXPECT_EQ(covered, PixelsOf(region, area));
}

// Covers pixels -5 to 39 in both directions, which holds every region compared pixel by pixel in
// these tests and leaves a border around it.
const RECT kArea{-5, -5, 40, 40};

TEST(Region, EmptyByDefaultAndFromEmptyOrInvertedRectangles) {
  struct Case {
    const char* what;
    Region region;
  };
  // The last case is not empty as a RECT. It becomes empty because both its left and right edges
  // lie above 32767, so no column of it is within range.
  const Case cases[] = {
      {"default", Region{}},
      {"CreateRectRgn(0, 0, 0, 0)", Region{RECT{0, 0, 0, 0}}},
      {"no width", Region{RECT{5, 5, 5, 20}}},
      {"no height", Region{RECT{5, 5, 20, 5}}},
      {"inverted", Region{RECT{20, 20, 5, 5}}},
      {"entirely beyond the 16-bit range", Region{RECT{40000, 0, 50000, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.region.Empty());
    // However the region became empty, its extents are reported as all zero and not as the edges
    // it was built from.
    EXPECT_EQ(c.region.Extents(), RECT{});
    EXPECT_TRUE(c.region.Rects().empty());
    EXPECT_FALSE(c.region.Contains(0, 0));
    EXPECT_FALSE(c.region.Overlaps({-100, -100, 100, 100}));
  }
}

TEST(Region, RectangleHoldsItsPixelsExclusiveAtRightAndBottom) {
  const RECT rc{2, 3, 12, 8};
  const Region region{rc};
  EXPECT_FALSE(region.Empty());
  EXPECT_EQ(region.Extents(), rc);
  EXPECT_EQ(PixelsOf(region, kArea), RectPixels(rc));
  EXPECT_TRUE(region.Contains(2, 3));
  EXPECT_TRUE(region.Contains(11, 7));
  EXPECT_FALSE(region.Contains(12, 7));
  EXPECT_FALSE(region.Contains(11, 8));
}

TEST(Region, SetOperationsMatchPixelSets) {
  const RECT a{0, 0, 10, 10}, b{5, 5, 15, 15}, c{20, 0, 25, 30};
  const PixelSet pa = RectPixels(a), pb = RectPixels(b), pc = RectPixels(c);
  // Set difference. Union and Intersection for pixel sets are used beside it, so the expected
  // values come from plain sets and not from Region itself.
  auto minus = [](const PixelSet& x, const PixelSet& y) {
    PixelSet out;
    for (const Pixel& p : x)
      if (!y.count(p)) out.insert(p);
    return out;
  };

  Region both{a};
  both.Union(Region{b});
  EXPECT_EQ(PixelsOf(both, kArea), Union(pa, pb));
  EXPECT_EQ(Area(both), 100 + 100 - 25) << "the overlap is counted once";
  ExpectRectsDescribe(both, kArea);

  // Adding the far column puts two separate rectangles in one band, {0,0,10,5} and {20,0,25,5},
  // which exercises the left-to-right part of the order check.
  Region three = both;
  three.Union(Region{c});
  EXPECT_EQ(PixelsOf(three, kArea), Union(Union(pa, pb), pc));
  ExpectRectsDescribe(three, kArea);
  EXPECT_EQ(three.Extents(), (RECT{0, 0, 25, 30}));

  Region aMinusB{a};
  aMinusB.Subtract(Region{b});
  EXPECT_EQ(PixelsOf(aMinusB, kArea), minus(pa, pb));
  ExpectRectsDescribe(aMinusB, kArea);

  Region aAndB{a};
  aAndB.Intersect(Region{b});
  EXPECT_EQ(PixelsOf(aAndB, kArea), Intersection(pa, pb));
  // The part outside b has 75 pixels and the part inside 25, together the 100 of a.
  EXPECT_EQ(Area(aMinusB) + Area(aAndB), Area(Region{a})) << "the two parts of a add up";

  Region aXorB{a};
  aXorB.Xor(Region{b});
  EXPECT_EQ(PixelsOf(aXorB, kArea), Union(minus(pa, pb), minus(pb, pa)));
  ExpectRectsDescribe(aXorB, kArea);

  Region disjoint{a};
  disjoint.Intersect(Region{c});
  EXPECT_TRUE(disjoint.Empty());
}

TEST(Region, OperationsWithItself) {
  const RECT a{0, 0, 10, 10};
  Region region{a};
  // The region is both the operand and the destination, so the operation must not lose its input
  // while it writes the result.
  region.Union(region);
  EXPECT_EQ(PixelsOf(region, kArea), RectPixels(a));
  region.Intersect(region);
  EXPECT_EQ(PixelsOf(region, kArea), RectPixels(a));
  // Xor with itself empties the region, so it runs on a copy and leaves `region` filled for the
  // Subtract below.
  Region x = region;
  x.Xor(x);
  EXPECT_TRUE(x.Empty());
  region.Subtract(region);
  EXPECT_TRUE(region.Empty());
}

TEST(Region, EqualityIsEqualityOfPixels) {
  // Empty regions reached in different ways, whose extents pixman may keep differently.
  Region subtracted{RECT{0, 0, 10, 10}};
  subtracted.Subtract(Region{RECT{0, 0, 10, 10}});
  Region intersected{RECT{50, 50, 60, 60}};
  intersected.Intersect(Region{RECT{100, 100, 110, 110}});
  Region translatedAway{RECT{0, 0, 10, 10}};
  // A shift of 40000 puts every column beyond 32767, so this region becomes empty by leaving the
  // range and not by a set operation.
  translatedAway.Translate(40000, 0);
  const Region empties[] = {Region{}, Region{RECT{3, 3, 3, 3}}, subtracted, intersected,
                            translatedAway};
  for (std::size_t i = 0; i < std::size(empties); ++i) {
    // Each pair is compared in both orders, and each region also with itself, so equality must be
    // symmetric and must hold for every way of being empty.
    for (std::size_t j = 0; j < std::size(empties); ++j) {
      SCOPED_TRACE("empty regions " + std::to_string(i) + " and " + std::to_string(j));
      EXPECT_TRUE(empties[i].Equals(empties[j]));
    }
    EXPECT_EQ(empties[i].Extents(), RECT{}) << "empty region " << i;
    const Region pixel{RECT{0, 0, 1, 1}};
    EXPECT_FALSE(empties[i].Equals(pixel));
    EXPECT_FALSE(pixel.Equals(empties[i]));
  }

  // The same pixels built in different orders and pieces.
  Region ab{RECT{0, 0, 10, 10}};
  ab.Union(Region{RECT{5, 5, 15, 15}});
  Region ba{RECT{5, 5, 15, 15}};
  ba.Union(Region{RECT{0, 0, 10, 10}});
  // Built directly from the three bands of the union of the two squares, so the pixels match
  // although no piece equals either square.
  Region pieces{RECT{0, 0, 10, 5}};
  pieces.Union(Region{RECT{0, 5, 15, 10}});
  pieces.Union(Region{RECT{5, 10, 15, 15}});
  EXPECT_TRUE(ab.Equals(ba));
  EXPECT_TRUE(ab.Equals(pieces));
  EXPECT_TRUE(pieces.Equals(ab));

  Region other = ab;
  // Taking away pixel 14,14 leaves the extents at {0,0,15,15}, because row 14 and column 14 still
  // hold other pixels. A comparison of extents alone would miss the change.
  other.Subtract(Region{RECT{14, 14, 15, 15}});
  EXPECT_FALSE(ab.Equals(other)) << "one pixel less";
}

TEST(Region, OverlapsWhenAnyPixelOfTheRectangleIsInside) {
  const Region window{RECT{0, 0, 10, 10}};
  struct Case {
    const char* why;
    RECT rc;
    bool overlaps;
  };
  // The window's last row and column are 9, so a box starting at 10 only shares the edge line,
  // while one starting at 9 shares pixels. The huge box has a width that does not fit in 32 bits,
  // so the answer must not depend on right minus left in an int.
  const Case cases[] = {
      {"box starting at the window's right edge", {10, 0, 24, 14}, false},
      {"box starting at the window's bottom edge", {0, 10, 14, 24}, false},
      {"box ending at the window's left edge", {-14, 0, 0, 14}, false},
      {"box ending at the window's top edge", {0, -14, 14, 0}, false},
      {"diagonal neighbour", {10, 10, 24, 24}, false},
      {"one column inside", {9, 0, 23, 14}, true},
      {"one row inside", {0, 9, 14, 23}, true},
      {"corner pixel only", {9, 9, 23, 23}, true},
      {"box inside the window", {2, 2, 4, 4}, true},
      {"window inside the box", {-5, -5, 50, 50}, true},
      {"empty box inside the window", {5, 5, 5, 5}, false},
      {"inverted box over the window", {8, 8, 2, 2}, false},
      {"huge box", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(window.Overlaps(c.rc), c.overlaps);
  }

  // A region with a hole: a box in the hole touches nothing.
  Region ring{RECT{0, 0, 30, 30}};
  // The extents still span {0,0,30,30} and cover the hole, so a test against the extents alone
  // would give the wrong answer. The second box reaches one column further left and touches column
  // 9.
  ring.Subtract(Region{RECT{10, 10, 20, 20}});
  EXPECT_FALSE(ring.Overlaps({10, 10, 20, 20}));
  EXPECT_TRUE(ring.Overlaps({9, 10, 20, 20}));
}

TEST(Region, HoldsARectangleOnlyWhenEveryPixelIsInside) {
  // Three bands, the middle one two boxes: [0, 20) x [0, 10), [0, 8) and [12, 20) x [10, 20),
  // [0, 20) x [20, 30).
  Region desk{RECT{0, 0, 20, 30}};
  desk.Subtract(Region{RECT{8, 10, 12, 20}});
  const Region everything{RECT{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}};
  struct Case {
    const char* why;
    const Region& region;
    RECT rc;
    bool holds;
  };
  const Case cases[] = {
      {"inside one box", desk, {1, 1, 19, 9}, true},
      {"across two bands", desk, {2, 5, 7, 25}, true},
      {"the whole region's top band and more", desk, {0, 0, 20, 11}, false},
      {"over the hole", desk, {6, 8, 14, 12}, false},
      {"one pixel of the hole", desk, {7, 9, 9, 11}, false},
      {"one column past the right edge", desk, {10, 0, 21, 5}, false},
      {"the region's extents", desk, {0, 0, 20, 30}, false},
      {"empty", desk, {5, 5, 5, 5}, false},
      {"inverted", desk, {9, 9, 1, 1}, false},
      {"all of the 16-bit range", everything, {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}, true},
      {"beyond the 16-bit range", everything, {INT16_MIN - 1, 0, 10, 10}, false},
      {"beyond it on the right", everything, {0, 0, INT16_MAX + 1, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.region.Holds(c.rc), c.holds);
  }
}

TEST(Region, RectanglesBeyondSixteenBitsAreClampedWithoutComplaint) {
  // Covers only the building of the regions and the union. Any text written to stderr meanwhile
  // counts as a failure, even if the resulting regions are right.
  testing::internal::CaptureStderr();
  const Region wide{RECT{-100000, 0, 100000, 10}};
  const Region tall{RECT{0, INT_MIN, 10, INT_MAX}};
  Region grown{RECT{0, 0, 10, 10}};
  grown.Union(Region{RECT{5, 0, 70000, 10}});
  const std::string complaints = testing::internal::GetCapturedStderr();
  EXPECT_EQ(complaints, "");

  // The right edge is exclusive and stops at 32767, so the last column a region can hold is 32766,
  // and column 32767 is never inside.
  EXPECT_EQ(wide.Extents(), (RECT{INT16_MIN, 0, INT16_MAX, 10}));
  EXPECT_TRUE(wide.Contains(INT16_MIN, 5));
  EXPECT_TRUE(wide.Contains(INT16_MAX - 1, 5));
  EXPECT_FALSE(wide.Contains(INT16_MAX, 5));
  EXPECT_EQ(tall.Extents(), (RECT{0, INT16_MIN, 10, INT16_MAX}));
  EXPECT_EQ(grown.Extents(), (RECT{0, 0, INT16_MAX, 10}));
  // This box lies wholly past the range and meets nothing. The next one starts at 32000 and shares
  // columns 32000 to 32766 with the region.
  EXPECT_FALSE(wide.Overlaps({40000, 0, 50000, 10}));
  EXPECT_TRUE(wide.Overlaps({32000, 0, 50000, 10}));
}

TEST(Region, TranslateMovesPixelsAndCutsWhatLeavesTheRange) {
  Region region{RECT{0, 0, 10, 10}};
  region.Union(Region{RECT{20, 5, 30, 8}});
  Region moved = region;
  moved.Translate(3, -4);
  Region expected{RECT{3, -4, 13, 6}};
  expected.Union(Region{RECT{23, 1, 33, 4}});
  EXPECT_TRUE(moved.Equals(expected));

  Region edge{RECT{0, 0, 10, 10}};
  // The left edge moves to 32762 and the right edge would be 32772. What passes 32767 is cut off,
  // which leaves columns 32762 to 32766 instead of an empty or wrapped region.
  edge.Translate(INT16_MAX - 5, 0);
  EXPECT_FALSE(edge.Empty());
  EXPECT_TRUE(edge.Contains(INT16_MAX - 1, 0));
  EXPECT_LE(edge.Extents().right, INT16_MAX);

  // Adding such an offset to an edge can overflow 32 bits: INT_MAX + 10 would wrap to a negative
  // coordinate. The first entry spells out std::pair because the element type of the list is
  // deduced from it.
  for (const auto& [dx, dy] : {std::pair{INT_MAX, 0}, {0, INT_MIN}, {INT_MIN, INT_MAX}}) {
    SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
    // A fresh copy for each offset, since the translation empties it.
    Region away = region;
    away.Translate(dx, dy);
    EXPECT_TRUE(away.Empty());
  }
}

TEST(Region, CopiesAndMovesOwnTheirPixels) {
  const RECT a{0, 0, 10, 10};
  Region original{a};
  original.Union(Region{RECT{20, 20, 30, 30}});  // more than one rectangle: pixman's data

  Region copy = original;
  // Leaves the copy without its first five columns in rows 0 to 4 but with the far square, so the
  // checks after the moves can tell its pixels from those of `original`.
  copy.Subtract(Region{RECT{0, 0, 5, 5}});
  EXPECT_TRUE(original.Contains(0, 0)) << "changing a copy leaves the original";
  EXPECT_FALSE(copy.Contains(0, 0));

  Region assigned;
  assigned = original;
  EXPECT_TRUE(assigned.Equals(original));
  assigned = assigned;  // self-assignment keeps the pixels
  EXPECT_TRUE(assigned.Equals(original));

  Region moved = std::move(copy);
  EXPECT_FALSE(moved.Contains(0, 0));
  EXPECT_TRUE(moved.Contains(29, 29));
  EXPECT_TRUE(copy.Empty()) << "a moved-from region is empty and still usable";
  // The moved-from region must accept new pixels and hold just those, with nothing left of what it
  // had before the move.
  copy.Union(Region{a});
  EXPECT_TRUE(copy.Equals(Region{a}));

  Region target{RECT{100, 100, 200, 200}};
  // The target already holds a region. Its old pixels, such as 150,150, must be gone after the
  // assignment, and the source is left empty as with the move constructor.
  target = std::move(moved);
  EXPECT_TRUE(target.Contains(29, 29));
  EXPECT_FALSE(target.Contains(150, 150));
  EXPECT_TRUE(moved.Empty());
}

TEST(Region, RawIsThePixmanRegionBehindIt) {
  Region region{RECT{1, 2, 3, 4}};
  region.Union(Region{RECT{10, 2, 12, 4}});
  // The two rectangles share a band but have a gap between columns 3 and 9, so pixman cannot merge
  // them into one.
  EXPECT_EQ(pixman_region_n_rects(region.Raw()), 2);
  EXPECT_TRUE(pixman_region_contains_point(region.Raw(), 11, 3, nullptr));
  // A backend may change it through the raw pointer; the Region sees the change.
  pixman_region_translate(region.Raw(), 100, 0);
  // Column 11 has become 111. Contains must therefore ask the pixman region each time and not rely
  // on a second record of the pixels.
  EXPECT_TRUE(region.Contains(111, 3));
  EXPECT_FALSE(region.Contains(11, 3));
}

// The same operations through the Windows call and region handles: the pixels the destination
// ends with, and the kind of region CombineRgn says it made.
PixelSet PixelsOfRgn(HRGN rgn, const RECT& area) {
  // The counterpart of PixelsOf for a region handle, asked through PtInRegion. Here too, pixels
  // outside `area` are not reported.
  PixelSet out;
  for (const Pixel& p : RectPixels(area))
    if (PtInRegion(rgn, p.first, p.second)) out.insert(p);
  return out;
}

TEST(CombineRgn, EachModeGivesItsPixelsAndTheKindOfRegion) {
  const RECT a{0, 0, 10, 10}, b{5, 5, 15, 15}, far{20, 0, 25, 30};
  const PixelSet pa = RectPixels(a), pb = RectPixels(b);
  auto minus = [](const PixelSet& x, const PixelSet& y) {
    PixelSet out;
    for (const Pixel& p : x)
      if (!y.count(p)) out.insert(p);
    return out;
  };
  struct Case {
    const char* why;
    int mode;
    RECT first, second;
    PixelSet want;
    int result;
  };
  // The result tells the shape of what was made: NULLREGION for no pixels, SIMPLEREGION for one
  // rectangle, COMPLEXREGION for more. The corner {5,5,10,10} is simple, while the L left by DIFF
  // needs two rectangles.
  const Case cases[] = {
      {"AND of overlapping squares: their common corner", RGN_AND, a, b, Intersection(pa, pb),
       SIMPLEREGION},
      {"AND of apart rectangles: nothing", RGN_AND, a, far, {}, NULLREGION},
      {"XOR of overlapping squares: both but the common corner", RGN_XOR, a, b,
       Union(minus(pa, pb), minus(pb, pa)), COMPLEXREGION},
      {"XOR of apart rectangles: both", RGN_XOR, a, far, Union(pa, RectPixels(far)),
       COMPLEXREGION},
      {"XOR of a rectangle with itself: nothing", RGN_XOR, a, a, {}, NULLREGION},
      {"COPY: the first, the second ignored", RGN_COPY, a, b, pa, SIMPLEREGION},
      {"COPY of an empty region", RGN_COPY, RECT{}, b, {}, NULLREGION},
      {"OR of overlapping squares", RGN_OR, a, b, Union(pa, pb), COMPLEXREGION},
      {"DIFF of overlapping squares", RGN_DIFF, a, b, minus(pa, pb), COMPLEXREGION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    win::headless::Install();
    HRGN first = CreateRectRgn(c.first.left, c.first.top, c.first.right, c.first.bottom);
    HRGN second = CreateRectRgn(c.second.left, c.second.top, c.second.right, c.second.bottom);
    // Lies inside kArea and apart from all the inputs, so any pixel left over from it would appear
    // in the comparison with `want`.
    HRGN dst = CreateRectRgn(30, 30, 35, 35);  // what it held before must not survive
    EXPECT_EQ(CombineRgn(dst, first, second, c.mode), c.result);
    EXPECT_EQ(PixelsOfRgn(dst, kArea), c.want) << Picture(kArea, PixelsOfRgn(dst, kArea), c.want);
    // Must come before the in-place call below, which overwrites `first`.
    EXPECT_EQ(PixelsOfRgn(first, kArea), RectPixels(c.first)) << "the sources stay as they were";

    // In place, as the patterns call it: the destination is the first source.
    EXPECT_EQ(CombineRgn(first, first, second, c.mode), c.result);
    // Gives the same pixels as with a separate destination, so the mode may not read `first` after
    // it has begun to change it.
    EXPECT_EQ(PixelsOfRgn(first, kArea), c.want);
  }
}

// A window region is built one rectangle at a time (RebuildWindowRgn): each CombineRgn must
// still say what it made, and the pixels must be the union's, however the layer keeps it.
TEST(CombineRgn, ARegionBuiltOneRectangleAtATimeIsTheUnionAndSaysItsKind) {
  auto row = [](int count, int width, int gap) {
    std::vector<RECT> out;
    for (int i = 0; i < count; ++i) out.push_back(RECT{i * (width + gap), 0, i * (width + gap) + width, 4});
    return out;
  };
  // 20 squares apart, the first without its top row; then each gap closed, that row last.
  std::vector<RECT> gapsFilled = row(20, 3, 2);
  gapsFilled.front().top = 1;
  for (int i = 0; i + 1 < 20; ++i) gapsFilled.push_back(RECT{i * 5 + 3, 0, i * 5 + 5, 4});
  gapsFilled.push_back(RECT{0, 0, 3, 1});
  std::vector<RECT> coveredAtOnce = row(20, 3, 2);  // then one rectangle over them all
  coveredAtOnce.push_back(RECT{-1, -1, 100, 5});
  std::vector<RECT> holeInTheMiddle = row(20, 3, 2);  // closed but for one gap in the middle
  for (int i = 0; i + 1 < 20; ++i)
    if (i != 9) holeInTheMiddle.push_back(RECT{i * 5 + 3, 0, i * 5 + 5, 4});
  std::vector<RECT> scattered;  // overlapping windows, as a crowded desktop has them
  std::minstd_rand random(7);
  for (int i = 0; i < 300; ++i) {
    int x = int(random() % 90), y = int(random() % 90), w = 1 + int(random() % 12), h = 1 + int(random() % 12);
    scattered.push_back(RECT{x, y, x + w, y + h});
  }
  // The same window noted again and again, and rows that touch side by side and one above
  // the other: the merge must join them into pixman's fewest bands.
  std::vector<RECT> sameAgain = row(20, 3, 2);
  for (int i = 0; i < 30; ++i) sameAgain.push_back(RECT{10, 1, 30, 3});
  std::vector<RECT> touching = row(20, 3, 2);
  for (int y = 4; y < 40; y += 4)
    for (int x = 0; x < 100; x += 10) touching.push_back(RECT{x, y, x + 10, y + 4});
  for (int i = 0; i + 1 < 20; ++i) touching.push_back(RECT{i * 5 + 3, 0, i * 5 + 5, 4});
  // Empty and inverted rectangles among the noted ones, and windows reaching past the
  // 16-bit range on every side (clamped before they are noted).
  std::vector<RECT> emptyAmong = row(20, 3, 2);
  emptyAmong.insert(emptyAmong.end(), {{50, 50, 50, 60}, {60, 60, 70, 60}, {80, 80, 70, 70},
                                       {20, 20, 30, 30}, {30, 20, 30, 30}});
  std::vector<RECT> beyond16Bits = row(20, 3, 2);
  beyond16Bits.insert(beyond16Bits.end(), {{-40000, 50, -32760, 60}, {32700, -50000, 40000, 2},
                                           {-70000, 32760, 70000, 80000}, {5, 5, 9, 9}});
  // Two rows of bands with a gap between them, which must not coalesce across it.
  std::vector<RECT> gapBetween = row(20, 3, 2);
  for (int i = 0; i < 20; ++i) gapBetween.push_back(RECT{i * 5, 6, i * 5 + 3, 8});
  struct Case {
    const char* why;
    std::vector<RECT> rects;
  } cases[] = {
      {"squares apart whose gaps are then closed: one rectangle at the end", gapsFilled},
      {"squares apart, then a rectangle over all of them", coveredAtOnce},
      {"squares apart closed but for one gap", holeInTheMiddle},
      {"300 overlapping windows", scattered},
      {"the same window noted 30 times", sameAgain},
      {"rows touching side by side and above each other", touching},
      {"empty and inverted rectangles among them", emptyAmong},
      {"windows past the 16-bit range", beyond16Bits},
      {"two rows of squares with a gap between the rows", gapBetween},
  };
  const RECT area{-2, -2, 110, 110};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    win::headless::Install();
    HRGN built = CreateRectRgn(0, 0, 0, 0);
    pixman_region16_t want;
    pixman_region_init(&want);
    PixelSet wantPixels;
    for (std::size_t i = 0; i < c.rects.size(); ++i) {
      const RECT& rc = c.rects[i];
      HRGN one = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
      HRGN sum = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
      // pixman's eager union of what the region can hold: the rectangle clamped to 16 bits.
      const RECT held{std::clamp(rc.left, -32768, 32767), std::clamp(rc.top, -32768, 32767),
                      std::clamp(rc.right, -32768, 32767), std::clamp(rc.bottom, -32768, 32767)};
      if (held.left < held.right && held.top < held.bottom)
        pixman_region_union_rect(&want, &want, held.left, held.top, held.right - held.left,
                                 held.bottom - held.top);
      const int kind = pixman_region_n_rects(&want) == 1 ? SIMPLEREGION : COMPLEXREGION;
      ASSERT_EQ(CombineRgn(sum, built, one, RGN_OR), kind) << "after rectangle " << i;
      DeleteObject(one);
      DeleteObject(built);
      built = sum;
      wantPixels = Union(wantPixels, RectPixels(RECT{std::max(rc.left, area.left), std::max(rc.top, area.top),
                                                     std::min(rc.right, area.right),
                                                     std::min(rc.bottom, area.bottom)}));
    }
    EXPECT_EQ(PixelsOfRgn(built, area), wantPixels);
    // A copy taken now and grown further leaves the region it was taken from as it was.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, built, built, RGN_COPY);
    HRGN extra = CreateRectRgn(105, 105, 108, 108);
    CombineRgn(copy, copy, extra, RGN_OR);
    EXPECT_FALSE(PtInRegion(built, 106, 106));
    EXPECT_TRUE(PtInRegion(copy, 106, 106));
    // The same through Region itself: its extents before anything merged what it noted.
    Region direct;
    for (const RECT& rc : c.rects) direct.Union(Region{rc});
    const pixman_box16_t* e = pixman_region_extents(&want);
    EXPECT_EQ(direct.Extents(), (RECT{e->x1, e->y1, e->x2, e->y2}));
    EXPECT_EQ(PixelsOf(direct, area), wantPixels);
    // Merged, it is pixman's own form of the union, rectangle for rectangle.
    int count = 0;
    const pixman_box16_t* boxes = pixman_region_rectangles(&want, &count);
    std::vector<RECT> wantRects;
    for (int i = 0; i < count; ++i) wantRects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    EXPECT_EQ(direct.Rects(), wantRects);
    pixman_region_fini(&want);
  }
}

// pixman's eager union of the rectangles, one at a time, as its rectangle list.
std::vector<RECT> EagerUnion(const std::vector<RECT>& rects) {
  pixman_region16_t want;
  pixman_region_init(&want);
  for (const RECT& rc : rects)
    pixman_region_union_rect(&want, &want, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  int count = 0;
  const pixman_box16_t* boxes = pixman_region_rectangles(&want, &count);
  std::vector<RECT> out;
  for (int i = 0; i < count; ++i) out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  pixman_region_fini(&want);
  return out;
}

// Rebuilt as the program rebuilds its window region: a fresh empty region, then per window two
// rectangles made, one CombineRgn, two deleted; every CombineRgn's answer checked on the way.
std::vector<RECT> RebuildAsTheProgramDoes(const std::vector<RECT>& windows) {
  HRGN built = CreateRectRgn(0, 0, 0, 0);
  std::vector<RECT> sofar;
  for (const RECT& rc : windows) {
    HRGN one = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
    HRGN sum = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
    sofar.push_back(rc);
    const int kind = EagerUnion(sofar).size() == 1 ? SIMPLEREGION : COMPLEXREGION;
    EXPECT_EQ(CombineRgn(sum, built, one, RGN_OR), kind) << "after window " << sofar.size();
    DeleteObject(one);
    DeleteObject(built);
    built = sum;
  }
  // Read back through a copy, as the Block game keeps the last one beside it.
  HRGN kept = CreateRectRgn(0, 0, 0, 0);
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(kept, empty, built, RGN_OR);
  EXPECT_EQ(EqualRgn(kept, built), TRUE);
  std::vector<RECT> rects = win::Handles().Find<win::RegionObject>(built, win::ObjectKind::Region)
                                ->region.Rects();
  for (HRGN h : {built, kept, empty}) DeleteObject(h);
  return rects;
}

// The layer remembers its last merges by what went in: a rebuild among windows that stayed
// put costs a comparison. Between rebuilds the windows change as a desktop changes them; each
// rebuild must still be pixman's own eager union of the windows as they are then.
TEST(CombineRgn, AWindowRegionRebuiltAmongChangingWindowsIsTheUnionEveryTime) {
  std::minstd_rand random(11);
  std::vector<RECT> start;
  for (int i = 0; i < 200; ++i) {
    int x = int(random() % 1800), y = int(random() % 1000);
    int w = 16 + int(random() % 145), h = 16 + int(random() % 145);
    start.push_back(RECT{x, y, x + w, y + h});
  }
  using Change = void (*)(std::vector<RECT>&);
  struct Step {
    const char* why;
    Change change;
  } steps[] = {
      {"the first rebuild", [](std::vector<RECT>&) {}},
      {"nothing moved", [](std::vector<RECT>&) {}},
      {"one window a pixel to the right", [](std::vector<RECT>& w) { OffsetRect(&w[57], 1, 0); }},
      {"and back, as two rebuilds ago", [](std::vector<RECT>& w) { OffsetRect(&w[57], -1, 0); }},
      {"one window a pixel taller", [](std::vector<RECT>& w) { ++w[120].bottom; }},
      {"two windows change places in the stack", [](std::vector<RECT>& w) { std::swap(w[3], w[150]); }},
      {"the top window unmapped", [](std::vector<RECT>& w) { w.pop_back(); }},
      {"a window mapped at the bottom", [](std::vector<RECT>& w) { w.insert(w.begin(), RECT{0, 0, 1920, 30}); }},
      {"a window moved over another's place", [](std::vector<RECT>& w) { w[10] = w[11]; }},
      {"the bottom window raised to the top", [](std::vector<RECT>& w) { std::rotate(w.begin(), w.begin() + 1, w.end()); }},
      {"nothing moved again", [](std::vector<RECT>&) {}},
      {"every window a pixel down", [](std::vector<RECT>& w) { for (RECT& rc : w) OffsetRect(&rc, 0, 1); }},
      {"all but the first 20 unmapped", [](std::vector<RECT>& w) { w.resize(20); }},
      {"one window left", [](std::vector<RECT>& w) { w.resize(1); }},
      {"none", [](std::vector<RECT>& w) { w.clear(); }},
      {"the 200 again, as at the start", [](std::vector<RECT>&) {}},
  };
  win::headless::Install();
  std::vector<RECT> windows = start;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    if (std::string(step.why) == "the 200 again, as at the start") windows = start;
    step.change(windows);
    EXPECT_EQ(RebuildAsTheProgramDoes(windows), EagerUnion(windows));
  }
  // More different window sets in turn than the layer remembers merges, each seen twice.
  for (int round = 0; round < 2; ++round)
    for (int shift = 0; shift < 7; ++shift) {
      SCOPED_TRACE("window set " + std::to_string(shift) + ", round " + std::to_string(round));
      std::vector<RECT> moved = start;
      for (RECT& rc : moved) OffsetRect(&rc, shift, 0);
      EXPECT_EQ(RebuildAsTheProgramDoes(moved), EagerUnion(moved));
    }
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Region), 0) << "every region made was deleted";
}

// Copies of a region with noted rectangles share what they noted: each must go on with its
// own, whichever of them grows, in any order, and after the other is gone.
TEST(Region, CopiesOfANotedRegionGrowApart) {
  std::vector<RECT> base;
  for (int i = 0; i < 20; ++i) base.push_back(RECT{i * 5, 0, i * 5 + 3, 4});
  Region a;
  for (const RECT& rc : base) a.Union(Region{rc});
  a.Union(Region{RECT{0, 10, 3, 14}});  // noted
  struct Case {
    const char* why;
    bool copyGrowsFirst;
    bool copyDropped;
  } cases[] = {
      {"the copy grows, then the original", true, false},
      {"the original grows, then the copy", false, false},
      {"the copy grows and is dropped, then the original grows", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Region original = a;
    auto copy = std::make_unique<Region>(original);
    const RECT forCopy{50, 10, 53, 14}, forOriginal{60, 10, 63, 14};
    if (c.copyGrowsFirst) {
      copy->Union(Region{forCopy});
      if (c.copyDropped) copy.reset();
      original.Union(Region{forOriginal});
    } else {
      original.Union(Region{forOriginal});
      copy->Union(Region{forCopy});
    }
    std::vector<RECT> want = base;
    want.push_back(RECT{0, 10, 3, 14});
    std::vector<RECT> wantCopy = want;
    want.push_back(forOriginal);
    wantCopy.push_back(forCopy);
    EXPECT_EQ(original.Rects(), EagerUnion(want));
    if (copy) {
      EXPECT_EQ(copy->Rects(), EagerUnion(wantCopy));
    }
  }
  EXPECT_EQ(a.Rects().size(), EagerUnion(base).size() + 1) << "the first region kept its own";
}

// A region and its copies are known equal without a comparison until one of them changes:
// after every kind of change, to the copy or to the original, Equals must still say what
// comparing their pixels says.
TEST(Region, ACopyStaysEqualUntilEitherChanges) {
  using Change = void (*)(Region&);
  struct Case {
    const char* why;
    Change change;
  } cases[] = {
      {"nothing", [](Region&) {}},
      {"a union with what it holds", [](Region& r) { r.Union(Region{RECT{0, 0, 2, 2}}); }},
      {"a union with more", [](Region& r) { r.Union(Region{RECT{200, 200, 210, 210}}); }},
      {"a union with a region of many rectangles", [](Region& r) {
         Region many;
         for (int i = 0; i < 30; ++i) many.Union(Region{RECT{i * 4, 300, i * 4 + 2, 302}});
         r.Union(many);
       }},
      {"nothing subtracted", [](Region& r) { r.Subtract(Region{}); }},
      {"a corner subtracted", [](Region& r) { r.Subtract(Region{RECT{0, 0, 1, 1}}); }},
      {"intersected with all it covers", [](Region& r) { r.Intersect(Region{RECT{-100, -100, 400, 400}}); }},
      {"intersected with a part", [](Region& r) { r.Intersect(Region{RECT{0, 0, 20, 20}}); }},
      {"xor with nothing", [](Region& r) { r.Xor(Region{}); }},
      {"xor with a rectangle", [](Region& r) { r.Xor(Region{RECT{5, 5, 50, 50}}); }},
      {"moved by nothing", [](Region& r) { r.Translate(0, 0); }},
      {"moved a pixel", [](Region& r) { r.Translate(1, 0); }},
      {"changed through pixman", [](Region& r) { pixman_region_translate(r.Raw(), 0, 1); }},
      {"emptied by a move from it", [](Region& r) { Region taken = std::move(r); }},
      {"given another region", [](Region& r) { r = Region{RECT{7, 7, 9, 9}}; }},
  };
  auto noted = [] {
    Region r;
    for (int i = 0; i < 20; ++i) r.Union(Region{RECT{i * 5, 0, i * 5 + 3, 4}});
    r.Union(Region{RECT{0, 10, 3, 14}});  // noted, not merged
    return r;
  };
  using Make = Region (*)();
  const std::pair<const char*, Make> starts[] = {
      {"one rectangle", [] { return Region{RECT{0, 0, 100, 100}}; }},
      {"many, with a noted one", noted},
      {"none", [] { return Region{}; }},
  };
  for (const auto& [start, make] : starts)
    for (const Case& c : cases)
      for (bool copied : {true, false})
        for (bool changeTheCopy : {true, false}) {
          SCOPED_TRACE(std::string(start) + ", " + c.why + (copied ? ", copied" : ", made alike") +
                       (changeTheCopy ? ", the copy changed" : ", the original changed"));
          Region original = make();
          // Made alike and found equal, they are known equal as copies are.
          Region copy = copied ? original : make();
          Region copyOfCopy = copy;  // shares what the copy shares
          EXPECT_TRUE(copy.Equals(original));
          c.change(changeTheCopy ? copy : original);
          const bool same = original.Empty() || copy.Empty() ? original.Empty() == copy.Empty()
                                                             : original.Rects() == copy.Rects();
          EXPECT_EQ(copy.Equals(original), same);
          EXPECT_EQ(original.Equals(copy), same);
          EXPECT_EQ(copyOfCopy.Equals(changeTheCopy ? copy : original), same);
          // As the Block game keeps its last window region: nothing united with it, then the two
          // compared with EqualRgn.
          win::headless::Install();
          HRGN kept = CreateRectRgn(0, 0, 0, 0);
          HRGN now = CreateRectRgn(0, 0, 0, 0);
          win::Handles().Find<win::RegionObject>(now, win::ObjectKind::Region)->region = original;
          CombineRgn(kept, kept, now, RGN_OR);
          EXPECT_EQ(EqualRgn(kept, now), TRUE);
          win::Handles().Find<win::RegionObject>(now, win::ObjectKind::Region)->region = copy;
          EXPECT_EQ(EqualRgn(kept, now), same ? TRUE : FALSE);
          DeleteObject(kept);
          DeleteObject(now);
        }
}

TEST(CombineRgn, RefusesAnUnknownModeOrAMissingRegion) {
  win::headless::Install();
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN dst = CreateRectRgn(20, 20, 25, 25);
  EXPECT_EQ(CombineRgn(dst, a, a, 0), ERROR);
  EXPECT_EQ(CombineRgn(dst, a, HRGN(), RGN_AND), ERROR);
  EXPECT_EQ(CombineRgn(dst, HRGN(), a, RGN_COPY), ERROR);
  // The same missing second region made RGN_AND fail above. The first region is required in every
  // mode tried here, even for RGN_COPY.
  EXPECT_EQ(CombineRgn(dst, a, HRGN(), RGN_COPY), SIMPLEREGION) << "COPY needs no second";
  // The square that dst started with is gone and only the copied one remains.
  EXPECT_EQ(PixelsOfRgn(dst, kArea), RectPixels(RECT{0, 0, 10, 10}));
}

}  // namespace
