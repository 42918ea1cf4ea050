// What the windows cover of the desktop: each window's place on the screen and its cover
// (an icon's cell and title box), the uncovered desktop every drawing is clipped to, and the
// area that waits for the desktop's background.
// Invariant: the uncovered desktop is always the screen minus the visible top-level windows;
// each window's change updates it where the window lies (win/uncovered_bands.h).
#include "win/backend.h"
#include "win/drawing/shown_desktop.h"
#include "win/windows/exposure.h"
#include "win/icon/icon_layout.h"
#include "win/geometry/uncovered_bands.h"
#include "win/windows/window_internal.h"
#include "win/windows/window_state.h"

#include <algorithm>

namespace win {

using namespace windows;

RECT ScreenRectOf(const WindowObject& w) {
  if (w.desktop) return CurrentBackend().ScreenRect();
  if (w.minimized) return IconCell(w.minPosition);
  if (w.child) {
    RECT rc = w.normal;
    if (WindowObject* p = FindWindow(w.parent)) {
      RECT prc = ScreenRectOf(*p);
      OffsetRect(&rc, prc.left + ClientOrigin(*p).x, prc.top + ClientOrigin(*p).y);
    }
    return rc;
  }
  return w.normal;
}

Region CoverOf(const WindowObject& w) {
  Region cover{ScreenRectOf(w)};
  if (RECT title = IconTitleRect(w); title.right > title.left) cover.Union(Region(title));
  return cover;
}

namespace {

UncoveredBands& Bands() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static UncoveredBands& bands = *new UncoveredBands;
  return bands;
}

// The bands from every window again: at the start, and when something changed that no
// single window's change tells (the screen's size, the surface, a reset).
UncoveredBands& BuiltBands() {
  WindowState& s = State();
  if (!s.uncoveredValid) {
    std::vector<UncoveredBands::Cover> covers;
    for (HWND h : s.topLevel) {
      WindowObject* w = FindWindow(h);
      if (w && w->visible) covers.push_back({h, CoverOf(*w)});
    }
    Bands().Build(CurrentBackend().ScreenRect(), std::move(covers));
    s.uncoveredValid = true;
  }
  return Bands();
}

}  // namespace

const Region& UncoveredDesktop() { return BuiltBands().All(); }

std::uint64_t UncoveredDesktopGeneration() {
  UncoveredBands& bands = BuiltBands();
  bands.All();
  return bands.Generation();
}

// Runs waiting to be sent were clipped to the uncovered desktop they were drawn on. What the
// desktop showed is not known any more: this comes with a new surface or a new size.
void InvalidateUncoveredCache() {
  SendDesktopFills();
  ForgetAllShown();
  State().uncoveredValid = false;
}

void TopLevelCoverChanged(HWND hwnd, bool gone) {
  WindowState& s = State();
  SendDesktopFills();
  WindowObject* w = FindWindow(hwnd);
  const bool covers = !gone && w && w->visible && !w->child && !w->desktop;
  // Under a window the surface may keep or lose what it showed; once uncovered it is sent again.
  const Region cover = covers ? CoverOf(*w) : Region();
  ForgetShown(cover);
  if (!s.uncoveredValid) return;  // built afresh when next asked for
  Bands().Set(hwnd, cover);
}

void WindowGeometryChanged(const Region& before, bool wasCovering, HWND hwnd) {
  if (hwnd) TopLevelCoverChanged(hwnd, false);
  else SendDesktopFills();
  if (wasCovering) {
    // What the window no longer covers shows the desktop's own background again.
    Region left = before;
    left.Intersect(BuiltBands().Within(before.Extents()));
    if (!left.Empty()) {
      MarkDesktopInvalid(left);
      NoteDesktopExposed(left);
    }
  }
  if (HasBackend() && hwnd) CurrentBackend().WindowChanged(hwnd);
}

void MarkDesktopInvalid(const Region& area) {
  Region a = area;
  a.Intersect(Region(CurrentBackend().ScreenRect()));
  State().invalid.Union(a);
}

bool DesktopNeedsRepaint() { return !State().invalid.Empty(); }

void RepaintDesktop() {
  WindowState& s = State();
  if (s.invalid.Empty()) return;
  Region area = std::move(s.invalid);  // leaves it empty
  area.Intersect(UncoveredDesktop());
  // Wanted with the drawing that follows it, so that a wipe drawn back sends nothing.
  WantBackground(area);
}

}  // namespace win
