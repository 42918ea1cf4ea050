// A region of the screen: a value type over a pixman 16-bit region, so copies are deep and
// every Region owns exactly one initialised pixman region from construction to destruction.
// Coordinates are those of pixman's boxes: a rectangle is clamped to the signed 16-bit range
// before it enters, so no pixel outside x, y in [-32768, 32766] is ever in a region.
// Rectangles united one at a time into a large region (a window region rebuilt window by
// window) are only noted, and merged in one pass when the region is next looked at: each
// merge costs as much as the region is large, so merging each at once costs its square. The
// last few merges are remembered by what went in, so the same windows merge at the cost of a
// comparison.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <cstring>
#include <memory>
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
  // Empty, one rectangle, or more: what CombineRgn answers. Asked of a region with noted
  // rectangles, it merges them only when a pixel of its extents it knows to be outside has
  // been covered and no corner of the extents stands in for it.
  enum class Shape { Empty, Rectangle, Complex };
  Shape Kind() const;
  // The same set of pixels. Two empty regions are equal whatever pixman keeps as their
  // extents.
  bool Equals(const Region& other) const;
  bool Contains(int x, int y) const;
  // True when any pixel of the rectangle is in the region; an empty rectangle overlaps
  // nothing.
  bool Overlaps(const RECT& rc) const;
  // True when every pixel of the rectangle is in the region; an empty rectangle is held by
  // none.
  bool Holds(const RECT& rc) const;
  // The bounding rectangle; all zero for the empty region.
  RECT Extents() const;
  // The region as disjoint rectangles in pixman's order: bands top to bottom, each band's
  // rectangles left to right.
  std::vector<RECT> Rects() const;
  // The same rectangles read where the region keeps them, without a copy (a Step's drawing
  // allocates nothing); valid while the region is neither changed nor destroyed.
  class RectRange;
  RectRange EachRect() const;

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
  alignas(Layout) mutable unsigned char storage_[sizeof(Layout)];

  // Rectangles noted for a union, oldest first, the pixman region's own boxes among them (it
  // is left empty when noting starts, so a copy copies no boxes). Shared between copies, each
  // of which sees the first notedCount_; a copy that sees them all appends in place, any other
  // starts a list of its own, so what a copy sees never changes.
  mutable std::shared_ptr<std::vector<RECT>> notes_;
  mutable std::size_t notedCount_ = 0;
  RECT extents_{};        // of the region with its noted rectangles, while there are any
  mutable bool outsideKnown_ = false;
  POINT outside_{};       // a pixel of extents_ in neither the region nor a noted rectangle

  // Shared by a region and its copies, and by regions found equal, while none of them changes,
  // so that they are known equal without comparing them (a pattern compares its window region
  // with the one it kept every Step); 0 for none.
  mutable std::uint64_t copyId_ = 0;

  pixman_region16* Base() const;  // the pixman region, noted rectangles not merged
  void Merge() const;             // merges the noted rectangles
  bool Covers(int x, int y) const;  // the pixel is in the region or a noted rectangle
  bool NoteUnion(const RECT& rc);   // false: a union this small is done at once
  void AppendNote(const RECT& rc);
  void TakeNotes(Region& other);    // a move's: other keeps none
};

class Region::RectRange {
 public:
  // pixman's box, as region.cpp checks.
  struct Box {
    std::int16_t x1, y1, x2, y2;
  };
  class Iterator {
   public:
    explicit Iterator(const unsigned char* box) : box_(box) {}
    RECT operator*() const {
      Box b;
      std::memcpy(&b, box_, sizeof b);
      return RECT{b.x1, b.y1, b.x2, b.y2};
    }
    Iterator& operator++() {
      box_ += sizeof(Box);
      return *this;
    }
    bool operator!=(const Iterator& other) const { return box_ != other.box_; }

   private:
    const unsigned char* box_;
  };
  RectRange(const void* first, std::size_t count)
      : first_(static_cast<const unsigned char*>(first)), count_(count) {}
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(first_ + count_ * sizeof(Box)); }
  std::size_t size() const { return count_; }

 private:
  const unsigned char* first_;
  std::size_t count_;
};

}  // namespace win
