// Region over a pixman 16-bit region held in the object's own storage. Invariant: the storage
// always holds an initialised pixman region (an empty one after a move), and no coordinate
// reaches pixman that its 16-bit boxes cannot hold.
#include "win/geometry/region.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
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


// A pixman region whose boxes are its extents alone, or none (pixman's shared empty data):
// nothing of it is freed, and copying it copies the struct.
bool OwnsNoBoxes(const pixman_region16_t& r) { return !r.data || !r.data->size; }

std::uint64_t lastCopyId = 0;  // the regions', like the handle table, are the layer's thread's

// Below this many rectangles a union is done at once: it costs less than keeping it.
constexpr int kNoteFrom = 16;

}  // namespace

pixman_region16* Region::Base() const {
  return std::launder(reinterpret_cast<pixman_region16_t*>(storage_));
}

pixman_region16* Region::Raw() {
  Merge();
  copyId_ = 0;  // the caller may change it, as every operation that changes it does
  return Base();
}

const pixman_region16* Region::Raw() const {
  Merge();
  return Base();
}

Region::Region() {
  pixman_region_init(new (storage_) pixman_region16_t);
}

Region::Region(const RECT& rc) {
  auto* raw = new (storage_) pixman_region16_t;
  pixman_box16_t box;
  if (ToBox(rc, box)) {
    // What pixman_region_init_with_extents does, without the call: two windows' worth a
    // window when a window region is rebuilt.
    raw->extents = box;
    raw->data = nullptr;
  } else {
    pixman_region_init(raw);
  }
}

Region::Region(const Region& other) : Region() { *this = other; }

Region::Region(Region&& other) noexcept {
  // pixman's struct owns its data through a plain pointer, so it moves bitwise; the source
  // is left a valid empty region.
  new (storage_) pixman_region16_t(*other.Base());
  pixman_region_init(other.Base());
  TakeNotes(other);
}

Region& Region::operator=(const Region& other) {
  if (this != &other) {
    if (OwnsNoBoxes(*Base()) && OwnsNoBoxes(*other.Base()))
      *Base() = *other.Base();  // what pixman_region_copy does here, without the call
    else
      pixman_region_copy(Base(), other.Base());
    notes_ = other.notes_;
    notedCount_ = other.notedCount_;
    if (!other.copyId_) other.copyId_ = ++lastCopyId;
    copyId_ = other.copyId_;
    extents_ = other.extents_;
    outsideKnown_ = other.outsideKnown_;
    outside_ = other.outside_;
  }
  return *this;
}

Region& Region::operator=(Region&& other) noexcept {
  if (this != &other) {
    pixman_region_fini(Base());
    *Base() = *other.Base();
    pixman_region_init(other.Base());
    TakeNotes(other);
  }
  return *this;
}

void Region::TakeNotes(Region& other) {
  notes_ = std::move(other.notes_);  // leaves other's empty
  notedCount_ = std::exchange(other.notedCount_, 0);
  extents_ = other.extents_;
  outsideKnown_ = std::exchange(other.outsideKnown_, false);
  outside_ = other.outside_;
  copyId_ = std::exchange(other.copyId_, 0);
}

bool Region::Covers(int x, int y) const {
  if (pixman_region_contains_point(Base(), x, y, nullptr)) return true;
  if (!notes_) return false;
  for (std::size_t i = 0; i < notedCount_; ++i) {
    const RECT& n = (*notes_)[i];
    if (x >= n.left && x < n.right && y >= n.top && y < n.bottom) return true;
  }
  return false;
}

bool Region::NoteUnion(const RECT& rc) {
  if (!notes_) {
    if (pixman_region_n_rects(Base()) < kNoteFrom) return false;
    const pixman_box16_t* e = pixman_region_extents(Base());
    extents_ = RECT{e->x1, e->y1, e->x2, e->y2};
    outsideKnown_ = false;
    // The region's own boxes become the first notes, and the region is left empty.
    int held = 0;
    const pixman_box16_t* boxes = pixman_region_rectangles(Base(), &held);
    auto notes = std::make_shared<std::vector<RECT>>();
    notes->reserve(std::size_t(held) * 2);
    for (int i = 0; i < held; ++i) notes->push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    pixman_region_fini(Base());
    pixman_region_init(Base());
    notes_ = std::move(notes);
    notedCount_ = notes_->size();
  }
  AppendNote(rc);
  extents_ = RECT{std::min(extents_.left, rc.left), std::min(extents_.top, rc.top),
                  std::max(extents_.right, rc.right), std::max(extents_.bottom, rc.bottom)};
  if (outsideKnown_ && outside_.x >= rc.left && outside_.x < rc.right && outside_.y >= rc.top &&
      outside_.y < rc.bottom)
    outsideKnown_ = false;
  if (!outsideKnown_) {
    const POINT corners[] = {{extents_.left, extents_.top},
                             {extents_.right - 1, extents_.top},
                             {extents_.left, extents_.bottom - 1},
                             {extents_.right - 1, extents_.bottom - 1}};
    for (const POINT& c : corners)
      if (!Covers(c.x, c.y)) {
        outside_ = c;
        outsideKnown_ = true;
        break;
      }
  }
  return true;
}

void Region::AppendNote(const RECT& rc) {
  if (notes_->size() != notedCount_) {
    // Another copy noted more since this one was taken.
    if (notes_.use_count() == 1)
      notes_->resize(notedCount_);
    else
      notes_ = std::make_shared<std::vector<RECT>>(notes_->begin(),
                                                   notes_->begin() + std::ptrdiff_t(notedCount_));
  }
  notes_->push_back(rc);
  ++notedCount_;
}

namespace {

// The union of boxes in pixman's banded form, in one sweep from top to bottom: the boxes
// standing in each band between two consecutive edges, kept sorted by their left side, are
// joined where they overlap or touch, and a band equal to the one just above it extends it.
// Merging the boxes one by one instead costs the region's size each time: the square of it.
std::vector<pixman_box16_t> BandedUnion(std::vector<pixman_box16_t> boxes) {
  std::erase_if(boxes, [](const pixman_box16_t& b) { return b.x1 >= b.x2 || b.y1 >= b.y2; });
  std::sort(boxes.begin(), boxes.end(),
            [](const pixman_box16_t& a, const pixman_box16_t& b) { return a.y1 < b.y1; });
  std::vector<std::int16_t> bottoms, edges;
  bottoms.reserve(boxes.size());
  for (const pixman_box16_t& b : boxes) bottoms.push_back(b.y2);
  std::sort(bottoms.begin(), bottoms.end());
  edges.reserve(boxes.size() * 2);
  for (std::size_t t = 0, b = 0; t < boxes.size() || b < bottoms.size();)
    edges.push_back(b == bottoms.size() || (t < boxes.size() && boxes[t].y1 < bottoms[b])
                        ? boxes[t++].y1
                        : bottoms[b++]);
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  std::vector<pixman_box16_t> out, standing;
  std::size_t next = 0;          // the first box not yet standing
  std::size_t ended = 0;         // the first bottom not yet passed
  std::size_t lastBand = 0;      // where the last band written starts in out
  bool haveBand = false;
  for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
    const std::int16_t top = edges[e], bottom = edges[e + 1];
    // Most edges end no box: the standing ones are looked through only where some end.
    const std::size_t endedBefore = ended;
    while (ended < bottoms.size() && bottoms[ended] <= top) ++ended;
    if (ended != endedBefore)
      std::erase_if(standing, [top](const pixman_box16_t& b) { return b.y2 <= top; });
    for (; next < boxes.size() && boxes[next].y1 == top; ++next) {
      const auto at = std::upper_bound(
          standing.begin(), standing.end(), boxes[next],
          [](const pixman_box16_t& a, const pixman_box16_t& b) { return a.x1 < b.x1; });
      standing.insert(at, boxes[next]);
    }
    if (standing.empty()) {
      haveBand = false;
      continue;
    }
    const std::size_t bandStart = out.size();
    // In int, so the running right edge is a conditional move, not a branch that a random
    // crowd of windows mispredicts half the time.
    int left = standing.front().x1, right = standing.front().x2;
    for (std::size_t i = 1; i < standing.size(); ++i) {
      const int x1 = standing[i].x1, x2 = standing[i].x2;
      if (x1 > right) {
        out.push_back({std::int16_t(left), top, std::int16_t(right), bottom});
        left = x1;
      }
      right = std::max(right, x2);
    }
    out.push_back({std::int16_t(left), top, std::int16_t(right), bottom});
    // Coalesced with the band above when it touches it and has the same spans.
    const std::size_t spans = out.size() - bandStart;
    if (haveBand && out[lastBand].y2 == top && bandStart - lastBand == spans &&
        std::equal(out.begin() + std::ptrdiff_t(lastBand), out.begin() + std::ptrdiff_t(bandStart),
                   out.begin() + std::ptrdiff_t(bandStart),
                   [](const pixman_box16_t& a, const pixman_box16_t& b) {
                     return a.x1 == b.x1 && a.x2 == b.x2;
                   })) {
      out.resize(bandStart);
      for (std::size_t i = lastBand; i < bandStart; ++i) out[i].y2 = bottom;
    } else {
      lastBand = bandStart;
    }
    haveBand = true;
  }
  return out;
}

}  // namespace

namespace {

// The last few merges, by exactly the boxes that went in and in their order: a window region
// rebuilt among windows that stayed where they were notes the same rectangles each time, and
// its merge is then a comparison and a copy. What it gives back is that merge's own answer.
class MergeMemory {
 public:
  const Region* Find(const std::vector<pixman_box16_t>& in) const {
    for (const Entry& e : entries_)
      if (!e.in.empty() && e.in.size() == in.size() &&
          std::memcmp(e.in.data(), in.data(), in.size() * sizeof in.front()) == 0)
        return &e.out;
    return nullptr;
  }
  void Keep(std::vector<pixman_box16_t> in, const Region& out) {
    if (in.size() > kLargest) return;
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.in = std::move(in);
    e.out = out;
  }

 private:
  struct Entry {
    std::vector<pixman_box16_t> in;
    Region out;
  };
  static constexpr std::size_t kLargest = std::size_t(1) << 16;
  std::array<Entry, 4> entries_;  // a pattern's window region and what else merges beside it
  std::size_t next_ = 0;
};

MergeMemory& Memory() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  // Regions, like the handle table, belong to the layer's one thread.
  static MergeMemory& memory = *new MergeMemory;
  return memory;
}

}  // namespace

void Region::Merge() const {
  if (!notes_) return;
  std::vector<pixman_box16_t> boxes;
  int held = 0;
  const pixman_box16_t* base = pixman_region_rectangles(Base(), &held);
  boxes.reserve(std::size_t(held) + notedCount_);
  boxes.assign(base, base + held);
  for (std::size_t i = 0; i < notedCount_; ++i) {
    const RECT& n = (*notes_)[i];
    boxes.push_back({std::int16_t(n.left), std::int16_t(n.top), std::int16_t(n.right),
                     std::int16_t(n.bottom)});
  }
  notes_.reset();
  notedCount_ = 0;
  outsideKnown_ = false;
  MergeMemory& memory = Memory();
  if (const Region* known = memory.Find(boxes)) {
    // Should memory run out the region is left empty, as a failed operation leaves it.
    if (!pixman_region_copy(Base(), known->Raw())) {
      pixman_region_fini(Base());
      pixman_region_init(Base());
    }
    return;
  }
  const std::vector<pixman_box16_t> merged = BandedUnion(boxes);
  pixman_region_fini(Base());
  // Already banded, so pixman's check of them is one pass.
  if (!pixman_region_init_rects(Base(), merged.data(), int(merged.size()))) {
    pixman_region_init(Base());
    return;
  }
  memory.Keep(std::move(boxes), *this);
}

Region::Shape Region::Kind() const {
  if (notes_ && outsideKnown_) return Shape::Complex;
  Merge();
  if (!pixman_region_not_empty(Base())) return Shape::Empty;
  return pixman_region_n_rects(Base()) == 1 ? Shape::Rectangle : Shape::Complex;
}

Region::~Region() {
  if (!OwnsNoBoxes(*Base())) pixman_region_fini(Base());
}

bool Region::Union(const Region& other) {
  if (this != &other && Empty()) {
    *this = other;  // nothing and it: a copy of it
    return true;
  }
  copyId_ = 0;
  other.Merge();
  const pixman_box16_t* e = pixman_region_extents(other.Base());
  // One rectangle (pixman keeps no data for it) into a large region: only noted.
  if (!other.Base()->data && e->x1 < e->x2 && e->y1 < e->y2 && this != &other &&
      NoteUnion(RECT{e->x1, e->y1, e->x2, e->y2}))
    return true;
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

bool Region::Empty() const { return !notes_ && !pixman_region_not_empty(Base()); }

bool Region::Equals(const Region& other) const {
  if (copyId_ && copyId_ == other.copyId_) return true;
  const bool empty = Empty();
  if (empty || other.Empty()) return empty == other.Empty();
  if (!pixman_region_equal(Raw(), other.Raw())) return false;
  // Found equal: known so from now on, as a copy is, until either changes.
  if (!other.copyId_) other.copyId_ = ++lastCopyId;
  copyId_ = other.copyId_;
  return true;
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

bool Region::Holds(const RECT& rc) const {
  // No pixel beyond the 16-bit range is in a region, so a rectangle reaching there is not held.
  if (rc.left < kMin || rc.top < kMin || rc.right > kMax || rc.bottom > kMax) return false;
  pixman_box16_t box;
  if (!ToBox(rc, box)) return false;
  return pixman_region_contains_rectangle(Raw(), &box) == PIXMAN_REGION_IN;
}

RECT Region::Extents() const {
  if (notes_) return extents_;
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

Region::RectRange Region::EachRect() const {
  using Box = RectRange::Box;
  static_assert(sizeof(Box) == sizeof(pixman_box16_t) && alignof(Box) == alignof(pixman_box16_t));
  static_assert(offsetof(Box, x1) == offsetof(pixman_box16_t, x1) &&
                offsetof(Box, y1) == offsetof(pixman_box16_t, y1) &&
                offsetof(Box, x2) == offsetof(pixman_box16_t, x2) &&
                offsetof(Box, y2) == offsetof(pixman_box16_t, y2));
  int n = 0;
  const pixman_box16_t* boxes = pixman_region_rectangles(Raw(), &n);
  return RectRange(boxes, std::size_t(std::max(n, 0)));
}

}  // namespace win
