// Icon slots, cells and title boxes, decided here for both backends and the window model.
// Invariant: a slotted icon's place is always a slot of the icons' current work area.
#include "win/icon/icon_layout.h"

#include "win/backend.h"

#include <algorithm>
#include <vector>

namespace win {

namespace {

// One glyph of the title's font is at most this wide (a Latin letter; a full-width one
// counts twice), and the box keeps a margin on each side.
constexpr int kTitleGlyphWidth = 7;
constexpr int kTitleMargin = 4;

bool IsProgramIcon(const WindowObject& w) {
  return w.minimized && !w.foreign && !w.child && !w.desktop;
}

}  // namespace

RECT IconWorkArea() {
  const std::vector<Backend::Monitor> monitors = CurrentBackend().Monitors();
  if (monitors.empty()) return CurrentBackend().WorkArea();
  auto chosen = std::find_if(monitors.begin(), monitors.end(), [](const Backend::Monitor& m) { return m.primary; });
  if (chosen == monitors.end())
    chosen = std::min_element(monitors.begin(), monitors.end(), [](const Backend::Monitor& a, const Backend::Monitor& b) {
      return a.area.left < b.area.left;
    });
  return chosen->work;
}

POINT IconSlotOrigin(const RECT& work, int slot) {
  // Centred in its slot, with the title's height and a little air under the icon.
  return POINT{work.left + (kIconSpacing - kIconSize) / 2 + slot * kIconSpacing,
               work.bottom - kIconSize - kTitleGap - kTitleHeight - 6};
}

RECT IconCell(POINT p) { return RECT{p.x, p.y, p.x + kIconSize, p.y + kIconSize}; }

RECT IconTitleRect(const WindowObject& w) {
  if (!IsProgramIcon(w) || w.title.empty()) return RECT{};
  int cells = 0;
  for (std::size_t i = 0; i < w.title.size(); ++i) {
    unsigned char c = w.title[i];
    if ((c & 0xC0) == 0x80) continue;   // a continuation byte of UTF-8
    cells += c < 0x80 ? 1 : c >= 0xE0 ? 2 : 1;  // three- and four-byte forms are the wide ones
  }
  int width = std::min(kIconSpacing, kTitleGlyphWidth * cells + 2 * kTitleMargin);
  int left = w.minPosition.x + kIconSize / 2 - width / 2;
  int top = w.minPosition.y + kIconSize + kTitleGap;
  return RECT{left, top, left + width, top + kTitleHeight};
}

RECT IconFrameRect(const WindowObject& w) {
  RECT frame = IconCell(w.minPosition);
  RECT title = IconTitleRect(w);
  if (title.right > title.left) UnionRect(&frame, &frame, &title);
  return frame;
}

POINT KeepIconOnScreen(const WindowObject& w, POINT p, const RECT& screen) {
  WindowObject moved = w;
  moved.minPosition = p;
  RECT frame = IconFrameRect(moved);
  int dx = 0, dy = 0;
  if (frame.left < screen.left) dx = screen.left - frame.left;
  else if (frame.right > screen.right) dx = std::max<int>(screen.right - frame.right, screen.left - frame.left);
  if (frame.top < screen.top) dy = screen.top - frame.top;
  else if (frame.bottom > screen.bottom) dy = std::max<int>(screen.bottom - frame.bottom, screen.top - frame.top);
  return POINT{p.x + dx, p.y + dy};
}

POINT NextIconSlot() {
  RECT work = IconWorkArea();
  for (int slot = 0;; ++slot) {
    POINT p = IconSlotOrigin(work, slot);
    bool taken = false;
    for (HWND h : TopLevelWindows()) {
      WindowObject* w = FindWindow(h);
      if (w && w->minimized && w->minPosition == p) taken = true;
    }
    if (!taken || p.x > work.right) return p;
  }
}

void ArrangeIcons() {
  RECT work = IconWorkArea();
  RECT screen = CurrentBackend().ScreenRect();
  int slot = 0;
  std::vector<HWND> windows = TopLevelWindows();
  for (HWND h : windows) {
    WindowObject* w = FindWindow(h);
    if (!w || !IsProgramIcon(*w)) continue;
    POINT p = w->minPlaced ? KeepIconOnScreen(*w, w->minPosition, screen) : IconSlotOrigin(work, slot++);
    if (p == w->minPosition) continue;
    Region before = CoverOf(*w);
    w->minPosition = p;
    WindowGeometryChanged(before, w->visible, h);
  }
}

}  // namespace win
