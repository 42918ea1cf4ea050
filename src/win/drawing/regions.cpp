// The region calls, on the layer's Region (pixman underneath).
#include "win/drawing/objects.h"

#include <pixman.h>

#include <vector>

namespace win {
namespace {

RegionObject* FindRegion(HGDIOBJ h) { return Handles().Find<RegionObject>(h, ObjectKind::Region); }

// Blocks of freed regions, for the next ones; a few, since a rebuild holds at most three at a
// time and a pattern a handful.
std::vector<void*>& SpareRegions() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static std::vector<void*>& spare = *new std::vector<void*>;
  return spare;
}
constexpr std::size_t kSpareRegions = 16;

}  // namespace

void* RegionObject::operator new(std::size_t size) {
  std::vector<void*>& spare = SpareRegions();
  if (size != sizeof(RegionObject) || spare.empty()) return ::operator new(size);
  void* p = spare.back();
  spare.pop_back();
  return p;
}

void RegionObject::operator delete(void* p, std::size_t size) {
  std::vector<void*>& spare = SpareRegions();
  if (size == sizeof(RegionObject) && spare.size() < kSpareRegions) {
    if (spare.capacity() == 0) spare.reserve(kSpareRegions);
    spare.push_back(p);
    return;
  }
  ::operator delete(p);
}

}  // namespace win

using namespace win;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return HRGN{Handles().Add(std::make_unique<RegionObject>(RECT{left, top, right, bottom}))};
}

namespace {

bool KnownMode(int mode) {
  return mode == RGN_AND || mode == RGN_OR || mode == RGN_XOR || mode == RGN_DIFF ||
         mode == RGN_COPY;
}

void Apply(Region& region, const Region& other, int mode) {
  switch (mode) {
    case RGN_OR: region.Union(other); break;
    case RGN_AND: region.Intersect(other); break;
    case RGN_DIFF: region.Subtract(other); break;
    case RGN_XOR: region.Xor(other); break;
    default: break;
  }
}

}  // namespace

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  RegionObject* d = FindRegion(dst);
  RegionObject* a = FindRegion(src1);
  RegionObject* b = FindRegion(src2);
  if (!d || !a || !KnownMode(mode) || (mode != RGN_COPY && !b)) return ERROR;
  if (mode != RGN_COPY && d == b) {
    // The second source is the destination: the result is made beside it.
    Region result = a->region;
    Apply(result, b->region, mode);
    d->region = std::move(result);
  } else {
    // In place: a window region grows this way once a window, and no region is made and
    // dropped for it.
    if (d != a) d->region = a->region;
    if (mode != RGN_COPY) Apply(d->region, b->region, mode);
  }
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
