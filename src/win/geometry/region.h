// A region of the screen: a value type over a pixman 16-bit region, so copies are deep and
// every Region owns exactly one initialised pixman region from construction to destruction.
// Coordinates are those of pixman's boxes: a rectangle is clamped to the signed 16-bit range
// before it enters, so no pixel outside x, y in [-32768, 32766] is ever in a region.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <vector>

// pixman's own type, declared here so that code including this header does not see pixman.
struct pixman_region16;

namespace win {

class Region {
 public:
  // The empty region.
  Region();
  // The rectangle [left, right) x [top, bottom), clamped to the 16-bit range; an empty or
  // inverted rectangle gives the empty region.
  explicit Region(const RECT& rc);
  Region(const Region& other);
  Region(Region&& other) noexcept;
  Region& operator=(const Region& other);
  Region& operator=(Region&& other) noexcept;
  ~Region();

  // Set operations in place. Each returns false only when memory ran out, and then the
  // region is empty.
  bool Union(const Region& other);
  bool Subtract(const Region& other);
  bool Intersect(const Region& other);
  bool Xor(const Region& other);
  // Moves every pixel by (dx, dy); what leaves the 16-bit range is cut off.
  void Translate(int dx, int dy);

  bool Empty() const;
  // The same set of pixels. Two empty regions are equal whatever pixman keeps as their
  // extents.
  bool Equals(const Region& other) const;
  bool Contains(int x, int y) const;
  // True when any pixel of the rectangle is in the region; an empty rectangle overlaps
  // nothing.
  bool Overlaps(const RECT& rc) const;
  // The bounding rectangle; all zero for the empty region.
  RECT Extents() const;
  // The region as disjoint rectangles in pixman's order: bands top to bottom, each band's
  // rectangles left to right.
  std::vector<RECT> Rects() const;

  // For the layer's backends, which hand regions to pixman or X directly.
  pixman_region16* Raw();
  const pixman_region16* Raw() const;

 private:
  // The shape of a pixman_region16_t (its extents box and its data pointer), so the storage
  // can hold one; region.cpp checks that size and alignment match.
  struct Layout {
    std::int16_t box[4];
    void* data;
  };
  alignas(Layout) unsigned char storage_[sizeof(Layout)];
};

}  // namespace win
