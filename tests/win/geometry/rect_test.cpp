// Tests of the Windows rectangle calls: exclusive right and bottom edges, emptiness, the
// overlap and the union checked pixel by pixel, wrap-around, and null pointers.
#include "win/geometry/rect.h"

#include "pixels.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using namespace geometry_test;

// Gives the edges in the order left, top, right, bottom, so a failure inside a loop names the
// rectangles that caused it.
std::string Text(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
         std::to_string(rc.right) + "," + std::to_string(rc.bottom);
}

TEST(Rect, SetCopyAndEmpty) {
  RECT rc{9, 9, 9, 9};
  EXPECT_TRUE(SetRect(&rc, 1, 40, 31, 55));
  EXPECT_EQ(rc, (RECT{1, 40, 31, 55}));
  EXPECT_TRUE(SetRect(&rc, 31, 55, 1, 40)) << "SetRect stores the corners as given";
  EXPECT_EQ(rc, (RECT{31, 55, 1, 40}));

  RECT copy{};
  EXPECT_TRUE(CopyRect(&copy, &rc));
  EXPECT_EQ(copy, rc);
  // Source and destination may be the same rectangle, and the edges must survive the copy.
  EXPECT_TRUE(CopyRect(&copy, &copy));
  EXPECT_EQ(copy, rc);

  EXPECT_TRUE(SetRectEmpty(&rc));
  EXPECT_EQ(rc, RECT{});
}

TEST(Rect, IsRectEmptyWhenWidthOrHeightIsNotPositive) {
  struct Case {
    RECT rc;
    BOOL empty;
  };
  // Only the differences count, not the signs: {-10, -10, -9, -9} is one pixel wide and high, so
  // it is not empty, while {10, 5, 5, 10} has width -5 and is.
  const Case cases[] = {
      {{0, 0, 0, 0}, TRUE},       {{0, 0, 1, 1}, FALSE},     {{5, 5, 5, 10}, TRUE},
      {{5, 5, 10, 5}, TRUE},      {{10, 5, 5, 10}, TRUE},    {{5, 10, 10, 5}, TRUE},
      {{-10, -10, -9, -9}, FALSE}, {{1, 40, 31, 55}, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.rc));
    EXPECT_EQ(IsRectEmpty(&c.rc), c.empty);
  }
}

TEST(Rect, PtInRectIncludesLeftAndTopOnly) {
  const RECT rc{1, 40, 31, 55};
  struct Case {
    POINT pt;
    BOOL inside;
  };
  // With edges 1, 40, 31, 55 the last pixel inside is (30, 54); moving either coordinate one
  // further lands on an exclusive edge.
  const Case cases[] = {
      {{1, 40}, TRUE},  {{30, 54}, TRUE},  {{31, 54}, FALSE}, {{30, 55}, FALSE},
      {{0, 40}, FALSE}, {{1, 39}, FALSE},  {{15, 47}, TRUE},  {{31, 55}, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pt.x) + "," + std::to_string(c.pt.y));
    EXPECT_EQ(PtInRect(&rc, c.pt), c.inside);
  }
  // The left and top edges include (5, 5), but the right and bottom ones exclude it, so a
  // rectangle without area holds not even its own corner.
  const RECT empty{5, 5, 5, 5};
  EXPECT_FALSE(PtInRect(&empty, {5, 5}));
}

// Small rectangles, some empty, some inverted, some touching.
const RECT kRects[] = {{0, 0, 4, 4},  {2, 2, 6, 6},   {4, 0, 8, 4},  {0, 4, 4, 8},
                       {1, 1, 3, 3},  {5, 5, 5, 9},   {6, 6, 2, 2},  {-2, 1, 9, 2},
                       {3, -1, 4, 9}, {0, 0, 0, 0},   {7, 7, 9, 9}};
// Reaches at least one pixel past every rectangle in kRects on each side, so a result that is too
// large shows up too. Widen it when adding a rectangle that comes closer to its edges.
const RECT kSpace{-3, -3, 10, 10};

TEST(Rect, IntersectRectIsTheOverlapOfPixels) {
  for (const RECT& a : kRects) {
    for (const RECT& b : kRects) {
      SCOPED_TRACE(Text(a) + " and " + Text(b));
      // Starts out non-empty, so a call that leaves dst unwritten is noticed.
      RECT out{1, 2, 3, 4};
      const BOOL any = IntersectRect(&out, &a, &b);
      for (const Pixel& p : RectPixels(kSpace)) {
        const POINT pt{p.first, p.second};
        ASSERT_EQ(PtInRect(&out, pt) != 0, PtInRect(&a, pt) && PtInRect(&b, pt))
            << p.first << "," << p.second << " in " << Text(out);
      }
      // The right side is a bool, so the call must return exactly 1 for an overlap; another
      // nonzero value would fail.
      EXPECT_EQ(any, !IsRectEmpty(&out));
      // For {0, 0, 4, 4} and {4, 0, 8, 4} the larger left and smaller right are both 4; returning
      // {4, 0, 4, 4} would be empty but still wrong here.
      if (!any) {
        EXPECT_EQ(out, RECT{}) << "no overlap leaves dst all zero";
      }
    }
  }
}

TEST(Rect, IntersectRectOfDisjointOrTouchingRectanglesIsEmpty) {
  const RECT window{0, 0, 10, 10};
  for (const RECT& other : {RECT{10, 0, 20, 10}, RECT{0, 10, 10, 20}, RECT{20, 20, 30, 30}}) {
    SCOPED_TRACE(Text(other));
    RECT out{1, 1, 2, 2};
    EXPECT_FALSE(IntersectRect(&out, &window, &other));
    EXPECT_EQ(out, RECT{});
  }
}

TEST(Rect, IntersectRectAndUnionRectMayWriteOverAnInput) {
  RECT a{0, 0, 10, 10};
  const RECT b{5, 5, 15, 15};
  // The destination is the first source here and the second source in the union below, so both
  // positions are covered. The right and bottom edges, 10 and 10, come from the old value of a.
  EXPECT_TRUE(IntersectRect(&a, &a, &b));
  EXPECT_EQ(a, (RECT{5, 5, 10, 10}));
  RECT c{0, 0, 10, 10};
  EXPECT_TRUE(UnionRect(&c, &b, &c));
  EXPECT_EQ(c, (RECT{0, 0, 15, 15}));
}

TEST(Rect, UnionRectHoldsBothAndIgnoresEmptyOnes) {
  for (const RECT& a : kRects) {
    for (const RECT& b : kRects) {
      SCOPED_TRACE(Text(a) + " and " + Text(b));
      RECT out{1, 2, 3, 4};
      const BOOL any = UnionRect(&out, &a, &b);
      const bool aEmpty = IsRectEmpty(&a), bEmpty = IsRectEmpty(&b);
      EXPECT_EQ(any, !(aEmpty && bEmpty));
      // Inverted inputs count as empty too: {6, 6, 2, 2} with itself must give zeros, not its own
      // corners.
      if (aEmpty && bEmpty) {
        EXPECT_EQ(out, RECT{});
      } else if (aEmpty) {
        EXPECT_EQ(out, b);
      } else if (bEmpty) {
        EXPECT_EQ(out, a);
      } else {
        // The smallest rectangle holding both: every edge is an edge of one of them.
        for (const Pixel& p : RectPixels(kSpace)) {
          const POINT pt{p.first, p.second};
          if (PtInRect(&a, pt) || PtInRect(&b, pt)) {
            ASSERT_TRUE(PtInRect(&out, pt)) << p.first << "," << p.second;
          }
        }
        // Covering both inputs would also pass for a rectangle that is too large. Together with
        // these checks it fixes each edge: for {0, 0, 4, 4} and {2, 2, 6, 6}, left must be at most
        // 0 and equal to 0 or 2, hence 0.
        EXPECT_TRUE(out.left == a.left || out.left == b.left);
        EXPECT_TRUE(out.top == a.top || out.top == b.top);
        EXPECT_TRUE(out.right == a.right || out.right == b.right);
        EXPECT_TRUE(out.bottom == a.bottom || out.bottom == b.bottom);
      }
    }
  }
}

TEST(Rect, OffsetAndInflate) {
  RECT rc{1, 40, 31, 55};
  EXPECT_TRUE(OffsetRect(&rc, -1, 2));
  EXPECT_EQ(rc, (RECT{0, 42, 30, 57}));
  EXPECT_TRUE(InflateRect(&rc, 2, 3));
  EXPECT_EQ(rc, (RECT{-2, 39, 32, 60}));
  // Shrinking by more than half the width is not stopped at zero: left becomes -2 + 20 = 18 and
  // right 32 - 20 = 12, an inverted rectangle that counts as empty.
  EXPECT_TRUE(InflateRect(&rc, -20, -3));
  EXPECT_EQ(rc, (RECT{18, 42, 12, 57}));
  EXPECT_TRUE(IsRectEmpty(&rc));
}

// Overflow of signed addition is undefined in C++, so the calls cannot rely on plain int
// arithmetic to get these results. INT_MAX + 1 must give INT_MIN, and INT_MIN - 1 must give
// INT_MAX.
TEST(Rect, OffsetAndInflateWrapAroundAt32Bits) {
  RECT rc{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
  EXPECT_TRUE(OffsetRect(&rc, 1, -1));
  EXPECT_EQ(rc, (RECT{INT_MIN, INT_MAX, INT_MIN, INT_MAX}));
  EXPECT_TRUE(InflateRect(&rc, 1, 1));
  EXPECT_EQ(rc, (RECT{INT_MAX, INT_MAX - 1, INT_MIN + 1, INT_MIN}));
}

TEST(Rect, EqualRectComparesAllFourEdges) {
  const RECT a{1, 2, 3, 4};
  // Each rectangle differs from a in a single edge, so a comparison that skips one edge fails for
  // exactly one of them.
  for (const RECT& b : {RECT{9, 2, 3, 4}, RECT{1, 9, 3, 4}, RECT{1, 2, 9, 4}, RECT{1, 2, 3, 9}}) {
    SCOPED_TRACE(Text(b));
    EXPECT_FALSE(EqualRect(&a, &b));
  }
  const RECT same = a;
  EXPECT_TRUE(EqualRect(&a, &same));
}

TEST(Rect, NullPointersAreRefusedWithoutCrashing) {
  RECT rc{1, 2, 3, 4};
  // rc is the destination in several refused calls below; the comparison at the end catches a
  // write made before the null check.
  const RECT before = rc;
  EXPECT_FALSE(SetRect(nullptr, 1, 2, 3, 4));
  EXPECT_FALSE(SetRectEmpty(nullptr));
  EXPECT_FALSE(CopyRect(nullptr, &rc));
  EXPECT_FALSE(CopyRect(&rc, nullptr));
  EXPECT_FALSE(PtInRect(nullptr, {0, 0}));
  EXPECT_TRUE(IsRectEmpty(nullptr)) << "no rectangle has no area";
  EXPECT_FALSE(IntersectRect(nullptr, &rc, &rc));
  EXPECT_FALSE(IntersectRect(&rc, nullptr, &rc));
  EXPECT_FALSE(IntersectRect(&rc, &rc, nullptr));
  EXPECT_FALSE(UnionRect(nullptr, &rc, &rc));
  EXPECT_FALSE(UnionRect(&rc, nullptr, &rc));
  EXPECT_FALSE(UnionRect(&rc, &rc, nullptr));
  EXPECT_FALSE(OffsetRect(nullptr, 1, 1));
  EXPECT_FALSE(InflateRect(nullptr, 1, 1));
  EXPECT_FALSE(EqualRect(nullptr, &rc));
  EXPECT_FALSE(EqualRect(&rc, nullptr));
  // Two null pointers are not equal rectangles, so comparing the pointers first would give the
  // wrong answer.
  EXPECT_FALSE(EqualRect(nullptr, nullptr));
  EXPECT_EQ(rc, before) << "a refused call changes nothing";
}

}  // namespace
