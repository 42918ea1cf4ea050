// What the window sources share: the comparison that tells a changed list from a repeated one,
// and the one shift from the compositor's layout coordinates to the desktop's.
#pragma once

#include "win/wayland/compositor_windows.h"

#include <cstdint>

namespace win::wayland {

// No compositor's layout comes near this; a reply's number beyond it is refused, so that every
// sum and difference of coordinates made here fits a LONG.
inline constexpr std::int64_t kMaxCoordinate = std::int64_t(1) << 28;

inline bool SameWindow(const CompositorWindow& a, const CompositorWindow& b) {
  return a.id == b.id && a.rect == b.rect && a.visible == b.visible && a.title == b.title && a.pid == b.pid;
}

inline bool SameWindows(const std::vector<CompositorWindow>& a, const std::vector<CompositorWindow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameWindow(a[i], b[i])) return false;
  }
  return true;
}

// Layout coordinates may start anywhere (an output left of the first has negative x); the
// desktop's origin is the top-left corner of the union of the outputs.
inline void ShiftToOrigin(std::vector<CompositorWindow>& windows, LONG origin_x, LONG origin_y) {
  for (auto& w : windows) {
    w.rect.left -= origin_x;
    w.rect.right -= origin_x;
    w.rect.top -= origin_y;
    w.rect.bottom -= origin_y;
  }
}

}  // namespace win::wayland
