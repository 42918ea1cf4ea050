// The pixels of the layer's drawing calls, decided once for every backend: lines, rectangles,
// ellipses and fills become horizontal runs of pixels, as Windows draws them with a 1-pixel
// pen in copy mode. Every function appends; what one call appends is sorted by y, then x, and
// no two of its spans share a pixel.
#pragma once

#include "win/types.h"

#include <vector>

namespace win {

class Region;

namespace raster {

// The pixels [x0, x1) of row y.
struct Span {
  int y = 0;
  int x0 = 0;
  int x1 = 0;
  friend constexpr bool operator==(const Span&, const Span&) = default;
};

// The pixels LineTo sets going from (x0, y0) to (x1, y1): the start point, never the end
// point; nothing for a zero-length line. At each step along the major axis the minor
// coordinate is that of the exact line, rounded to the nearest pixel; a tie goes to the
// smaller coordinate (up for a flat line, left for a steep one), as in Windows' diamond rule.
// The rounding does not depend on the direction, so the line drawn backwards sets the same
// pixels but for its two ends.
void Line(int x0, int y0, int x1, int y1, std::vector<Span>& out);

// Rectangle with a 1-pixel pen: the outline is the border of [l, r) x [t, b) (rows t and
// b - 1, columns l and r - 1), the interior the rest. Corners in the wrong order are swapped
// first, as Rectangle does; a rectangle without width or height draws nothing.
void RectangleOutline(const RECT& rc, std::vector<Span>& out);
void RectangleInterior(const RECT& rc, std::vector<Span>& out);

// Ellipse with a 1-pixel pen, inscribed in [l, r) x [t, b) (corners swapped as for
// Rectangle). The shape is symmetric about both centre lines of the box, reaches all four
// sides and never leaves the box, and each of its rows is one run. The outline is the shape's
// pixels that have a side neighbour outside it, the interior the pixels that do not.
// Coordinates are limited to +-2^27, the range of a GDI device space.
void EllipseOutline(const RECT& rc, std::vector<Span>& out);
void EllipseInterior(const RECT& rc, std::vector<Span>& out);

// FillRect: every pixel of [l, r) x [t, b); nothing when the rectangle is empty.
void Fill(const RECT& rc, std::vector<Span>& out);

// Keeps the parts of the spans inside `bounds`, in place; spans left empty are removed.
void Clip(std::vector<Span>& spans, const RECT& bounds);

// Appends to `out` the parts of the spans that lie in `keep`. Sorted input gives sorted
// output.
void ClipToRegion(const std::vector<Span>& in, const Region& keep, std::vector<Span>& out);

}  // namespace raster
}  // namespace win
