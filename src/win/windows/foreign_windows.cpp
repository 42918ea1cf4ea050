// Other programs' top-level windows in the stack: made, moved and ordered as a backend
// reports them (win/desktop_events.h).
#include "win/windows/window_internal.h"
#include "win/windows/window_state.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace win {

using namespace windows;

HWND CreateForeignWindow(const RECT& rc, bool visible, const char* title) {
  auto w = std::make_unique<WindowObject>();
  w->className = "#foreign";
  w->proc = DefWindowProc;
  w->title = title ? title : "";
  w->style = WS_CAPTION;
  w->foreign = true;
  w->visible = visible;
  w->normal = rc;
  HWND hwnd{Handles().Add(std::move(w))};
  State().topLevel.push_back(hwnd);
  TopLevelCoverChanged(hwnd, false);
  WindowGeometryChanged(Region(rc), false, HWND());
  return hwnd;
}

void SetForeignWindow(HWND hwnd, const RECT& rc, bool visible) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !w->foreign) return;
  if (w->visible == visible && w->normal == rc) return;
  Region before{w->normal};
  bool covering = w->visible;
  w->normal = rc;
  w->visible = visible;
  TopLevelCoverChanged(hwnd, false);
  WindowGeometryChanged(before, covering, HWND());
}

void OrderTopLevelWindows(const std::vector<HWND>& bottomFirst) {
  auto& v = State().topLevel;
  // Usually the stack is in that order already: the windows named, then the rest.
  if (bottomFirst.size() <= v.size() && std::equal(bottomFirst.begin(), bottomFirst.end(), v.begin()))
    return;
  // By handle value, so that a stack of thousands is put in order in one pass.
  std::unordered_set<std::uint32_t> present, placed;
  present.reserve(v.size());
  for (HWND h : v) present.insert(h.value);
  std::vector<HWND> ordered;
  ordered.reserve(v.size());
  for (HWND h : bottomFirst)
    if (present.count(h.value) && placed.insert(h.value).second) ordered.push_back(h);
  for (HWND h : v)
    if (placed.insert(h.value).second) ordered.push_back(h);
  v = std::move(ordered);
}

}  // namespace win
