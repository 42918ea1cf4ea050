// The change between two frames, found a block of pixels at a time.
#include "win/wayland/wayland_frame_damage.h"

#include "win/wayland/wayland_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace win::wayland {

namespace {

// Whether n pixels at x are the same in both rows; memcmp compares faster than a loop can.
bool Same(const std::uint32_t* a, const std::uint32_t* b, int x, int n) {
  if (!a || !b) return AllClear((a ? a : b) + x, std::size_t(n));
  return std::memcmp(a + x, b + x, std::size_t(n) * sizeof *a) == 0;
}

std::uint32_t At(const std::uint32_t* row, int x) { return row ? row[x] : 0u; }

// The first and one past the last column of [x0, x1) where the rows differ; first == x1 when
// they are the same. A block at a time from each end, then pixel by pixel in the block.
void RowChange(const std::uint32_t* a, const std::uint32_t* b, int x0, int x1, int& first, int& last) {
  constexpr int kBlock = 64;
  first = x1, last = x0;
  if ((!a && !b) || Same(a, b, x0, x1 - x0)) return;
  int x = x0;
  while (x + kBlock < x1 && Same(a, b, x, kBlock)) x += kBlock;
  while (At(a, x) == At(b, x)) ++x;
  first = x;
  int end = x1;
  while (end - kBlock > first && Same(a, b, end - kBlock, kBlock)) end -= kBlock;
  while (At(a, end - 1) == At(b, end - 1)) --end;
  last = end;
}

}  // namespace

Region ChangedBoxes(const std::uint32_t* next, const std::uint32_t* shown, int stride, const RECT& area) {
  Region changed;
  if ((!next && !shown) || area.right <= area.left) return changed;
  auto row = [stride](const std::uint32_t* image, int y) {
    return image ? image + std::size_t(y) * std::size_t(stride) : nullptr;
  };
  const int width = area.right - area.left;
  const int blocks = (width + kChangedGap - 1) / kChangedGap;
  std::vector<char> dirty(std::size_t(blocks), 0);
  for (int top = area.top; top < area.bottom;) {
    const int bottom = std::min<int>(area.bottom, (top / kChangedBandRows + 1) * kChangedBandRows);
    // The band's blocks of kChangedGap columns where some row differs.
    std::fill(dirty.begin(), dirty.end(), 0);
    bool any = false;
    for (int y = top; y < bottom; ++y) {
      const std::uint32_t *a = row(next, y), *b = row(shown, y);
      if (Same(a, b, area.left, width)) continue;
      any = true;
      for (int i = 0; i < blocks; ++i) {
        const int x = area.left + i * kChangedGap;
        if (!dirty[std::size_t(i)] && !Same(a, b, x, std::min(kChangedGap, area.right - x))) dirty[std::size_t(i)] = 1;
      }
    }
    // A box round the changes of each run of such blocks.
    for (int i = 0; any && i < blocks;) {
      if (!dirty[std::size_t(i)]) {
        ++i;
        continue;
      }
      int j = i;
      while (j < blocks && dirty[std::size_t(j)]) ++j;
      const int x0 = area.left + i * kChangedGap, x1 = std::min<int>(area.right, area.left + j * kChangedGap);
      int left = x1, right = x0, rowsFrom = bottom, rowsTo = top;
      for (int y = top; y < bottom; ++y) {
        int first = 0, last = 0;
        RowChange(row(next, y), row(shown, y), x0, x1, first, last);
        if (first >= last) continue;
        left = std::min(left, first), right = std::max(right, last);
        rowsFrom = std::min(rowsFrom, y), rowsTo = y + 1;
      }
      if (left < right) changed.Union(Region(RECT{left, rowsFrom, right, rowsTo}));
      i = j;
    }
    top = bottom;
  }
  return changed;
}

}  // namespace win::wayland
