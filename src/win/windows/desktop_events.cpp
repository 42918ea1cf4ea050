// The shared layer's answers to what a backend reports: each event is carried out here by
// the program-facing machinery, as the window system on Windows would do it by itself.
#include "win/desktop_events.h"

#include "win/windows/exposure.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/drawing/shown_desktop.h"
#include "win/messages/queue_internal.h"
#include "win/win.h"
#include "win/windows/window_internal.h"

namespace win::events {

namespace {

WindowFacts Plain(const RECT& rc, bool visible) {
  WindowFacts facts;
  facts.shown = visible;
  facts.outer = rc;
  return facts;
}

}  // namespace

HWND WindowAppeared(const WindowFacts& facts, const char* title) {
  return CreateForeignWindow(WallOf(facts), IsWall(facts), title);
}

HWND WindowAppeared(const RECT& rc, bool visible, const char* title) {
  return WindowAppeared(Plain(rc, visible), title);
}

void WindowMoved(HWND window, const WindowFacts& facts) {
  SetForeignWindow(window, WallOf(facts), IsWall(facts));
}

void WindowMoved(HWND window, const RECT& rc, bool visible) { WindowMoved(window, Plain(rc, visible)); }

void WindowWent(HWND window) { DestroyWindow(window); }

void WindowsRestacked(const std::vector<HWND>& bottomFirst) { OrderTopLevelWindows(bottomFirst); }

void OwnWindowPlaced(HWND window, const RECT& rc) {
  if (FindWindow(window))
    MoveWindow(window, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

void OwnWindowShown(HWND window, bool shown) {
  if ((IsWindowVisible(window) != FALSE) != shown) ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
}

void DesktopExposed(const Region& area) {
  ForgetShown(area);
  NoteDesktopExposed(area);
}

void DesktopResized() { InvalidateUncoveredCache(); }

void SurfaceReplaced() { InvalidateUncoveredCache(); }

void WorkAreaChanged() { ArrangeIcons(); }

// Opening an icon asks its window first; the program's window answers 0 and opens its
// dialog instead.
void IconOpened(HWND window) {
  if (SendMessage(window, WM_QUERYOPEN, 0, 0) && IsWindow(window)) ShowWindow(window, SW_RESTORE);
}

void IconMoved(HWND window, POINT iconTopLeft) {
  MoveWindow(window, iconTopLeft.x, iconTopLeft.y, kIconSize, kIconSize, TRUE);
}

void CloseAsked(HWND window) { PostMessage(window, WM_CLOSE, 0, 0); }

void SessionEnded() { EndSession(); }

void SessionEndedDuringExit() { TellWindowsSessionEnds(); }

}  // namespace win::events
