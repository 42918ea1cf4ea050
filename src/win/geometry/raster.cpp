// Spans for lines, rectangles, ellipses and fills, and their clipping. Every shape is built
// row by row from the top, each row left to right, so what a call appends is sorted and
// disjoint without a later pass; only Line, which may run either way, puts its pixels in
// that order first (they are monotone on both axes, so reversing runs is enough).
#include "win/geometry/raster.h"

#include "win/geometry/region.h"

#include <pixman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace win::raster {
namespace {

using std::int64_t;

void AddRun(std::vector<Span>& out, int64_t y, int64_t x0, int64_t x1) {
  if (x0 < x1)
    out.push_back({static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1)});
}

// A rectangle with its corners in order, in 64 bits so that r - l never overflows.
struct Box {
  int64_t l, t, r, b;
  int64_t Width() const { return r - l; }
  int64_t Height() const { return b - t; }
};

Box Ordered(const RECT& rc) {
  Box box{rc.left, rc.top, rc.right, rc.bottom};
  if (box.l > box.r) std::swap(box.l, box.r);
  if (box.t > box.b) std::swap(box.t, box.b);
  return box;
}

// The ellipse's row insets: row t + i of the shape is [l + inset[i], r - inset[i]).
//
// A pixel is in the shape when its centre lies in the ellipse whose semi-axes are a quarter
// pixel short of half the box. That margin makes the 14 x 14 ball round rather than
// octagonal, and it also means no pixel centre ever lies exactly on the curve (in quarter
// pixels the test compares a multiple of 4 with an odd number), so there are no ties to break.
// Two additions make the shape reach all sides of a very flat or very thin box: the middle
// row or rows run the full width, and every row keeps at least its middle one or two pixels.
void EllipseInsets(int64_t w, int64_t h, std::vector<int64_t>& inset) {
  // Quarter-pixel units: a and b are the semi-axes, p and d a pixel centre's distances from
  // the box's centre. Inside when (p/a)^2 + (d/b)^2 <= 1, multiplied out to stay exact.
  using Wide = __int128;
  const Wide a = 2 * w - 1, b = 2 * h - 1;
  const Wide aa = a * a, bb = b * b;
  auto inside = [&](int64_t inset, int64_t row) {
    const Wide p = 2 * w - 4 * inset - 2;
    const Wide d = std::llabs(4 * row + 2 - 2 * h);
    return p * p * bb + d * d * aa <= aa * bb;
  };

  const int64_t most = (w - 1) / 2;  // leaves the middle one (odd w) or two (even w) pixels
  // The middle row or rows keep inset 0. From there outward the inset only grows, so each
  // row of the upper half starts from its inner neighbour's; the lower half mirrors it.
  inset.assign(static_cast<std::size_t>(h), 0);
  const int64_t upperMiddle = (h - 1) / 2, lowerMiddle = h / 2;
  int64_t k = 0;
  for (int64_t i = upperMiddle - 1; i >= 0; --i) {
    while (k < most && !inside(k, i)) ++k;
    inset[i] = k;
  }
  for (int64_t i = lowerMiddle + 1; i < h; ++i) inset[i] = inset[h - 1 - i];
}

enum class EllipsePart { Outline, Interior };

void Ellipse(const RECT& rc, EllipsePart part, std::vector<Span>& out) {
  constexpr int64_t kLimit = int64_t{1} << 27;
  Box box = Ordered(rc);
  box = {std::clamp(box.l, -kLimit, kLimit), std::clamp(box.t, -kLimit, kLimit),
         std::clamp(box.r, -kLimit, kLimit), std::clamp(box.b, -kLimit, kLimit)};
  const int64_t w = box.Width(), h = box.Height();
  if (w <= 0 || h <= 0) return;

  // Kept from call to call: the ball is drawn every Step, its interior and outline in a box of
  // the same size, so both are worked out once, at the origin, and moved into place after.
  // A huge ellipse gives its memory back.
  struct Shape {
    int64_t w = 0, h = 0;  // the box size the runs are of; 0 for none
    std::vector<int64_t> inset;
    std::vector<Span> outline, interior;
  };
  static Shape shape;
  if (w != shape.w || h != shape.h) {
    EllipseInsets(w, h, shape.inset);
    shape.w = w, shape.h = h;
    shape.outline.clear();
    shape.interior.clear();
    const std::vector<int64_t>& inset = shape.inset;
    constexpr int64_t kNone = INT64_MAX / 4;  // the inset of the rows beyond the box
    for (int64_t i = 0; i < h; ++i) {
      const int64_t k = inset[i];
      const int64_t above = i > 0 ? inset[i - 1] : kNone;
      const int64_t below = i + 1 < h ? inset[i + 1] : kNone;
      // A pixel is inside when all four side neighbours are in the shape.
      const int64_t m = std::max({k + 1, above, below});
      if (2 * m < w) {
        AddRun(shape.interior, i, m, w - m);
        AddRun(shape.outline, i, k, m);
        AddRun(shape.outline, i, w - m, w - k);
      } else {
        AddRun(shape.outline, i, k, w - k);
      }
    }
  }
  const std::vector<Span>& runs = part == EllipsePart::Interior ? shape.interior : shape.outline;
  const int dx = static_cast<int>(box.l), dy = static_cast<int>(box.t);
  for (const Span& r : runs) out.push_back({r.y + dy, r.x0 + dx, r.x1 + dx});
  if (shape.inset.capacity() > 4096) shape = Shape{};
}

}  // namespace

void Line(int x0, int y0, int x1, int y1, std::vector<Span>& out) {
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  if (dx == 0 && dy == 0) return;

  // Walk the major axis one pixel a step; `minor` is the minor offset so far, rounded.
  const bool steep = std::llabs(dy) > std::llabs(dx);
  const int64_t major0 = steep ? y0 : x0, minor0 = steep ? x0 : y0;
  const int64_t majorDelta = steep ? dy : dx, minorDelta = steep ? dx : dy;
  const int64_t majorStep = majorDelta > 0 ? 1 : -1, minorStep = minorDelta >= 0 ? 1 : -1;
  const int64_t n = std::llabs(majorDelta), m = std::llabs(minorDelta);
  // A tie is settled toward the smaller coordinate, which is the next pixel only when the
  // line runs toward smaller coordinates.
  const bool tieAdvances = minorStep < 0;

  // Each row's pixels come one after another in the walk, so the walk gives the row's run
  // at once: one pixel a row for a steep line, a run for each row of a flat one.
  const std::size_t first = out.size();
  // error = 2 * (exact minor offset - minor - 1/2) * n: positive past the half-way point.
  int64_t error = -n, minor = 0;
  int64_t runFrom = major0;  // a flat line: the first x of the current row's run
  for (int64_t step = 0; step < n; ++step) {
    const int64_t a = major0 + step * majorStep, b = minor0 + minor * minorStep;
    error += 2 * m;
    const bool advance = error > 0 || (error == 0 && tieAdvances);
    if (steep) {
      AddRun(out, a, b, b + 1);
    } else if (advance || step + 1 == n) {
      AddRun(out, b, std::min(runFrom, a), std::max(runFrom, a) + 1);
      runFrom = a + majorStep;
    }
    if (advance) {
      ++minor;
      error -= 2 * n;
    }
  }
  // The rows came in walking order; upward lines are turned round to run top to bottom.
  const bool upward = steep ? majorStep < 0 : minorStep < 0 && m > 0;
  if (upward) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

void RectangleOutline(const RECT& rc, std::vector<Span>& out) {
  const Box box = Ordered(rc);
  if (box.Width() <= 0 || box.Height() <= 0) return;
  AddRun(out, box.t, box.l, box.r);
  for (int64_t y = box.t + 1; y < box.b - 1; ++y) {
    if (box.Width() <= 2) {
      AddRun(out, y, box.l, box.r);
    } else {
      AddRun(out, y, box.l, box.l + 1);
      AddRun(out, y, box.r - 1, box.r);
    }
  }
  if (box.Height() > 1) AddRun(out, box.b - 1, box.l, box.r);
}

void RectangleInterior(const RECT& rc, std::vector<Span>& out) {
  const Box box = Ordered(rc);
  if (box.Width() <= 2 || box.Height() <= 2) return;
  for (int64_t y = box.t + 1; y < box.b - 1; ++y) AddRun(out, y, box.l + 1, box.r - 1);
}

void EllipseOutline(const RECT& rc, std::vector<Span>& out) {
  Ellipse(rc, EllipsePart::Outline, out);
}

void EllipseInterior(const RECT& rc, std::vector<Span>& out) {
  Ellipse(rc, EllipsePart::Interior, out);
}

void Fill(const RECT& rc, std::vector<Span>& out) {
  for (int64_t y = rc.top; y < rc.bottom; ++y) AddRun(out, y, rc.left, rc.right);
}

void Clip(std::vector<Span>& spans, const RECT& bounds) {
  std::size_t kept = 0;
  for (const Span& s : spans) {
    const Span part{s.y, std::max<int>(s.x0, bounds.left), std::min<int>(s.x1, bounds.right)};
    if (part.y >= bounds.top && part.y < bounds.bottom && part.x0 < part.x1) spans[kept++] = part;
  }
  spans.resize(kept);
}

void ClipToRegion(const std::vector<Span>& in, const Region& keep, std::vector<Span>& out) {
  // A shape wholly in the region (the ball on the open desktop) is kept as it is, span for
  // span: what the walk below would give, since a band's boxes never touch.
  int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  bool noneEmpty = true;
  for (const Span& s : in) {
    if (s.x0 >= s.x1) {
      noneEmpty = false;
      continue;
    }
    l = std::min<int64_t>(l, s.x0), r = std::max<int64_t>(r, s.x1);
    t = std::min<int64_t>(t, s.y), b = std::max<int64_t>(b, int64_t{s.y} + 1);
  }
  if (l < r && l >= INT16_MIN && t >= INT16_MIN && r <= INT16_MAX && b <= INT16_MAX) {
    pixman_box16_t bounds{std::int16_t(l), std::int16_t(t), std::int16_t(r), std::int16_t(b)};
    if (pixman_region_contains_rectangle(const_cast<pixman_region16_t*>(keep.Raw()), &bounds) ==
        PIXMAN_REGION_IN) {
      if (noneEmpty) {
        out.insert(out.end(), in.begin(), in.end());
        return;
      }
      for (const Span& s : in)
        if (s.x0 < s.x1) out.push_back(s);
      return;
    }
  }
  int count = 0;
  const pixman_box16_t* boxes = pixman_region_rectangles(keep.Raw(), &count);
  const pixman_box16_t* end = boxes + count;
  // The first box of the band that held the last row: a shape's rows mostly stay in it.
  const pixman_box16_t* band = end;
  for (const Span& s : in) {
    if (band == end || s.y < band->y1 || s.y >= band->y2) {
      // Bands are disjoint and in order, so the boxes' bottoms never decrease: the first box
      // whose bottom is below the row starts the only band that can hold it.
      band = std::partition_point(boxes, end, [&](const pixman_box16_t& b) { return b.y2 <= s.y; });
      if (band == end) continue;
    }
    if (band->y1 > s.y) continue;
    for (const pixman_box16_t* box = band; box != end && box->y1 == band->y1; ++box) {
      if (box->x1 >= s.x1) break;  // a band's boxes run left to right
      AddRun(out, s.y, std::max<int>(s.x0, box->x1), std::min<int>(s.x1, box->x2));
    }
  }
}

}  // namespace win::raster
