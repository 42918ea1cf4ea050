// The region calls, on the layer's Region (pixman underneath).
#include "win/drawing/objects.h"

#include <pixman.h>

namespace win {
namespace {
RegionObject* FindRegion(HGDIOBJ h) { return Handles().Find<RegionObject>(h, ObjectKind::Region); }
}  // namespace
}  // namespace win

using namespace win;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto rgn = std::make_unique<RegionObject>();
  rgn->region = Region(RECT{left, top, right, bottom});
  return HRGN{Handles().Add(std::move(rgn))};
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  RegionObject* d = FindRegion(dst);
  RegionObject* a = FindRegion(src1);
  RegionObject* b = FindRegion(src2);
  if (!d || !a || (mode != RGN_COPY && !b)) return ERROR;
  Region result = a->region;
  switch (mode) {
    case RGN_OR: result.Union(b->region); break;
    case RGN_AND: result.Intersect(b->region); break;
    case RGN_DIFF: result.Subtract(b->region); break;
    case RGN_XOR: result.Xor(b->region); break;
    case RGN_COPY: break;
    default: return ERROR;
  }
  d->region = std::move(result);
  // Asked of the region itself: listing its rectangles would copy a large region every call,
  // and a union of one more window is only noted (win/region.h).
  switch (d->region.Kind()) {
    case Region::Shape::Empty: return NULLREGION;
    case Region::Shape::Rectangle: return SIMPLEREGION;
    case Region::Shape::Complex: break;
  }
  return COMPLEXREGION;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject* ra = FindRegion(a);
  RegionObject* rb = FindRegion(b);
  if (!ra || !rb) return ERROR;
  return ra->region.Equals(rb->region) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rc) {
  RegionObject* r = FindRegion(rgn);
  if (!r || !rc) return FALSE;
  return r->region.Overlaps(*rc) ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObject* r = FindRegion(rgn);
  if (!r) return FALSE;
  return r->region.Contains(x, y) ? TRUE : FALSE;
}
