// The change between two frames, found a block of pixels at a time.
#include "win/wayland/wayland_frame_damage.h"

#include <algorithm>
#include <cstddef>

namespace win::wayland {

namespace {

constexpr int kBlock = 16;

// Whether any of the n pixels differ (b null: any is not 0); no early exit, so it vectorises.
bool Differs(const std::uint32_t* a, const std::uint32_t* b, int n) {
  std::uint32_t any = 0;
  if (b)
    for (int i = 0; i < n; ++i) any |= a[i] ^ b[i];
  else
    for (int i = 0; i < n; ++i) any |= a[i];
  return any != 0;
}

std::uint32_t At(const std::uint32_t* row, int x) { return row ? row[x] : 0u; }

// The first and one past the last column of [x0, x1) where the rows differ; first == x1 when
// they are the same.
void RowChange(const std::uint32_t* a, const std::uint32_t* b, int x0, int x1, int& first, int& last) {
  first = x1, last = x0;
  if (!a && !b) return;
  int x = x0;
  while (x < x1) {
    int n = std::min(kBlock, x1 - x);
    const std::uint32_t* pa = a ? a + x : nullptr;
    const std::uint32_t* pb = b ? b + x : nullptr;
    if (!Differs(pa ? pa : pb, pa ? pb : nullptr, n)) {
      x += n;
      continue;
    }
    for (int i = 0; i < n; ++i)
      if (At(a, x + i) != At(b, x + i)) {
        first = x + i;
        break;
      }
    break;
  }
  if (first >= x1) return;
  for (int end = x1; end > first;) {
    int n = std::min(kBlock, end - first);
    int start = end - n;
    const std::uint32_t* pa = a ? a + start : nullptr;
    const std::uint32_t* pb = b ? b + start : nullptr;
    if (!Differs(pa ? pa : pb, pa ? pb : nullptr, n)) {
      end = start;
      continue;
    }
    for (int i = end - 1; i >= start; --i)
      if (At(a, i) != At(b, i)) {
        last = i + 1;
        return;
      }
  }
}

}  // namespace

Region ChangedBoxes(const std::uint32_t* next, const std::uint32_t* shown, int stride, const RECT& area) {
  Region changed;
  if (!next && !shown) return changed;
  auto row = [stride](const std::uint32_t* image, int y) {
    return image ? image + std::size_t(y) * std::size_t(stride) : nullptr;
  };
  for (int top = area.top; top < area.bottom;) {
    int bottom = std::min<int>(area.bottom, (top / kChangedBandRows + 1) * kChangedBandRows);
    int left = area.right, right = area.left, rowsFrom = bottom, rowsTo = top;
    for (int y = top; y < bottom; ++y) {
      int first = 0, last = 0;
      RowChange(row(next, y), row(shown, y), area.left, area.right, first, last);
      if (first >= last) continue;
      left = std::min(left, first), right = std::max(right, last);
      rowsFrom = std::min(rowsFrom, y), rowsTo = y + 1;
    }
    if (left < right) changed.Union(Region(RECT{left, rowsFrom, right, rowsTo}));
    top = bottom;
  }
  return changed;
}

}  // namespace win::wayland
