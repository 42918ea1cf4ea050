// Other programs' top-level windows in the stack: made, moved and ordered as a backend
// reports them (win/desktop_events.h).
#include "win/window_internal.h"
#include "win/window_state.h"

#include <algorithm>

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
  // The list runs bottom to top, so a new window starts above the others.
  State().topLevel.push_back(hwnd);
  // False because the window covered nothing before now, even if it starts visible.
  WindowGeometryChanged(Region(rc), false, HWND());
  return hwnd;
}

void SetForeignWindow(HWND hwnd, const RECT& rc, bool visible) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !w->foreign) return;
  if (w->visible == visible && w->normal == rc) return;
  // The old rectangle and visibility must be saved before the fields are overwritten, as
  // WindowGeometryChanged is told the former state.
  Region before{w->normal};
  bool covering = w->visible;
  w->normal = rc;
  w->visible = visible;
  WindowGeometryChanged(before, covering, HWND());
}

// Handles not in the stack and repeats are dropped; windows the list omits keep their relative
// order and end up on top. With a stack of A, B, C, the list C, X, A, C gives C, A, B.
void OrderTopLevelWindows(const std::vector<HWND>& bottomFirst) {
  auto& v = State().topLevel;
  std::vector<HWND> ordered;
  for (HWND h : bottomFirst)
    if (std::find(v.begin(), v.end(), h) != v.end() &&
        std::find(ordered.begin(), ordered.end(), h) == ordered.end())
      ordered.push_back(h);
  for (HWND h : v)
    if (std::find(ordered.begin(), ordered.end(), h) == ordered.end()) ordered.push_back(h);
  v = std::move(ordered);
}

}  // namespace win
