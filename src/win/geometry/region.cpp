// Region over a pixman 16-bit region held in the object's own storage. Invariant: the storage
// always holds an initialised pixman region (an empty one after a move), and no coordinate
// reaches pixman that its 16-bit boxes cannot hold.
#include "win/geometry/region.h"

#include <pixman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>

namespace win {
namespace {

static_assert(sizeof(pixman_region16_t) <= sizeof(Region) &&
                  alignof(pixman_region16_t) <= alignof(Region),
              "Region's storage must hold a pixman_region16_t");

constexpr LONG kMin = INT16_MIN;
constexpr LONG kMax = INT16_MAX;

LONG Clamp16(LONG v) { return std::clamp(v, kMin, kMax); }

// The rectangle as a pixman box inside the 16-bit range, or false when nothing of it is left.
bool ToBox(const RECT& rc, pixman_box16_t& box) {
  const LONG l = Clamp16(rc.left), t = Clamp16(rc.top);
  const LONG r = Clamp16(rc.right), b = Clamp16(rc.bottom);
  if (l >= r || t >= b) return false;
  box = {static_cast<std::int16_t>(l), static_cast<std::int16_t>(t),
         static_cast<std::int16_t>(r), static_cast<std::int16_t>(b)};
  return true;
}

}  // namespace

pixman_region16* Region::Raw() {
  return std::launder(reinterpret_cast<pixman_region16_t*>(storage_));
}

const pixman_region16* Region::Raw() const {
  return std::launder(reinterpret_cast<const pixman_region16_t*>(storage_));
}

Region::Region() {
  pixman_region_init(new (storage_) pixman_region16_t);
}

Region::Region(const RECT& rc) {
  auto* raw = new (storage_) pixman_region16_t;
  pixman_box16_t box;
  if (ToBox(rc, box))
    pixman_region_init_with_extents(raw, &box);
  else
    pixman_region_init(raw);
}

Region::Region(const Region& other) : Region() {
  pixman_region_copy(Raw(), other.Raw());
}

Region::Region(Region&& other) noexcept {
  // pixman's struct owns its data through a plain pointer, so it moves bitwise; the source
  // is left a valid empty region.
  new (storage_) pixman_region16_t(*other.Raw());
  pixman_region_init(other.Raw());
}

Region& Region::operator=(const Region& other) {
  if (this != &other) pixman_region_copy(Raw(), other.Raw());
  return *this;
}

Region& Region::operator=(Region&& other) noexcept {
  if (this != &other) {
    pixman_region_fini(Raw());
    *Raw() = *other.Raw();
    pixman_region_init(other.Raw());
  }
  return *this;
}

Region::~Region() { pixman_region_fini(Raw()); }

bool Region::Union(const Region& other) {
  return pixman_region_union(Raw(), Raw(), other.Raw());
}

bool Region::Subtract(const Region& other) {
  return pixman_region_subtract(Raw(), Raw(), other.Raw());
}

bool Region::Intersect(const Region& other) {
  return pixman_region_intersect(Raw(), Raw(), other.Raw());
}

bool Region::Xor(const Region& other) {
  Region onlyOther = other;
  if (!onlyOther.Subtract(*this) || !Subtract(other)) return false;
  return Union(onlyOther);
}

void Region::Translate(int dx, int dy) {
  // Any move past twice the 16-bit range empties the region; limiting it keeps pixman's
  // int arithmetic from overflowing.
  constexpr int kFar = 2 * (kMax - kMin + 1);
  pixman_region_translate(Raw(), std::clamp(dx, -kFar, kFar), std::clamp(dy, -kFar, kFar));
}

bool Region::Empty() const { return !pixman_region_not_empty(Raw()); }

bool Region::Equals(const Region& other) const {
  const bool empty = Empty();
  if (empty || other.Empty()) return empty == other.Empty();
  return pixman_region_equal(Raw(), other.Raw());
}

bool Region::Contains(int x, int y) const {
  return pixman_region_contains_point(Raw(), x, y, nullptr);
}

bool Region::Overlaps(const RECT& rc) const {
  // Clamping loses nothing here: no pixel of a region lies outside the 16-bit range.
  pixman_box16_t box;
  if (!ToBox(rc, box)) return false;
  return pixman_region_contains_rectangle(Raw(), &box) != PIXMAN_REGION_OUT;
}

RECT Region::Extents() const {
  if (Empty()) return {};
  const pixman_box16_t* e = pixman_region_extents(Raw());
  return {e->x1, e->y1, e->x2, e->y2};
}

std::vector<RECT> Region::Rects() const {
  int n = 0;
  const pixman_box16_t* boxes = pixman_region_rectangles(Raw(), &n);
  std::vector<RECT> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return out;
}

}  // namespace win
