// Windows: made, shown, moved, enabled and destroyed, the desktop window, and the stack of
// top-level windows they live in. Classes, frames, what the windows cover and other
// programs' windows have files of their own beside this one.
// Invariant: TopLevelWindows() lists every live top-level window (the desktop excluded),
// bottom first.
#include "win/backend.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/windows/window_internal.h"
#include "win/windows/window_state.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win {

namespace windows {

// Creates, shows, moves and destroys windows, which live as objects in the handle table while
// WindowState lists the top-level ones. A new window is entered in the table and in its parent's
// or the stack's list before its procedure first runs. A procedure may destroy its own window, so
// ShowWindow and DestroyWindow look the handle up again after each call that can reach one. When a
// top-level window's place, visibility or title changes, its old cover is taken first and handed
// to WindowGeometryChanged, which updates the uncovered desktop and tells the backend.
WindowState& State() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static WindowState& state = *new WindowState;
  return state;
}

}  // namespace windows

using namespace windows;

namespace {

void SendShowWindow(WindowObject& w, HWND hwnd, bool show) {
  if (w.proc) w.proc(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
}

}  // namespace

// Null means the handle names no live window; callers use this to refuse bad handles and to notice
// a window destroyed during a callback.
WindowObject* FindWindow(HWND hwnd) {
  return Handles().Find<WindowObject>(hwnd, ObjectKind::Window);
}

// The live list, not a copy: creating or destroying a window while walking it breaks the
// iterators.
const std::vector<HWND>& TopLevelWindows() { return State().topLevel; }

void ResetWindows() {
  WindowState& s = State();
  s.classes.clear();
  s.topLevel.clear();
  // GetDesktopWindow makes a new desktop window when this handle finds none.
  s.desktop = HWND();
  s.uncoveredValid = false;
  s.invalid = Region();
}

}  // namespace win

using namespace win;
using namespace win::windows;

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU, HINSTANCE, void* param) {
  WindowClass* wc = FindClass(className);
  if (!wc) return HWND();
  auto w = std::make_unique<WindowObject>();
  w->className = wc->name;
  w->proc = wc->proc;
  w->title = title ? title : "";
  w->style = style;
  w->child = (style & WS_CHILD) != 0;
  w->parent = parent;
  w->background = wc->background;
  w->icon = wc->icon;
  w->enabled = (style & WS_DISABLED) == 0;
  // CW_USEDEFAULT in x alone decides: y is then replaced too, whatever it held.
  if (x == CW_USEDEFAULT) { x = 40; y = 40; }
  w->normal = RECT{x, y, x + width, y + height};
  w->minimized = (style & WS_MINIMIZE) != 0;
  // Taken before the move below empties w.
  WindowObject* raw = w.get();
  HWND hwnd{Handles().Add(std::move(w))};
  if (!hwnd) return HWND();
  if (raw->child) {
    if (WindowObject* p = FindWindow(parent)) p->children.push_back(hwnd);
  } else {
    State().topLevel.push_back(hwnd);
  }
  // A minimized window is placed by minPosition, so it needs its icon slot before anything asks
  // for its rectangle.
  if (raw->minimized) raw->minPosition = NextIconSlot();
  // The procedure gets the caller's param itself as lParam, not a CREATESTRUCT. An answer of -1
  // calls the creation off, and the window still hears WM_DESTROY.
  if (raw->proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(hwnd);
    return HWND();
  }
  if ((style & WS_VISIBLE) && FindWindow(hwnd)) {
    // Cleared so that ShowWindow sees a change and sends WM_SHOWWINDOW.
    FindWindow(hwnd)->visible = false;
    ShowWindow(hwnd, raw->minimized ? SW_SHOWMINIMIZED : SW_SHOW);
  } else if (HasBackend()) {
    CurrentBackend().WindowChanged(hwnd);
  }
  return hwnd;
}

// Returns whether the window was visible before, not whether the call succeeded. Every command but
// SW_HIDE shows it.
BOOL ShowWindow(HWND hwnd, int cmd) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  bool wasVisible = w->visible;
  bool covering = wasVisible && !w->child;
  // Must come before the minimized flag changes, since CoverOf reads the current state.
  Region before = CoverOf(*w);
  bool show = cmd != SW_HIDE;
  switch (cmd) {
    case SW_HIDE: break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      // A window that is already an icon keeps its slot.
      if (!w->minimized) { w->minimized = true; w->minPosition = NextIconSlot(); }
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      w->minimized = false;
      break;
    default: break;
  }
  // Minimizing or restoring a window that stays visible sends no message.
  if (show != wasVisible) {
    SendShowWindow(*w, hwnd, show);
    w = FindWindow(hwnd);
    if (!w) return wasVisible;
  }
  // Set only after the message, so the procedure still sees the old visibility while handling it.
  w->visible = show;
  if (!w->child) WindowGeometryChanged(before, covering, hwnd);
  else if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  if (w->visible && !w->child) {
    // Hiding first marks the area it covered for repainting; the cover update further down only
    // corrects the uncovered desktop.
    ShowWindow(hwnd, SW_HIDE);
    w = FindWindow(hwnd);
    if (!w) return TRUE;
  }
  w->proc(hwnd, WM_DESTROY, 0, 0);
  w = FindWindow(hwnd);
  if (!w) return TRUE;
  // A copy, because each child erases itself from its parent's list as it goes.
  std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyWindow(c);
  w = FindWindow(hwnd);
  if (!w) return TRUE;
  KillWindowTimers(hwnd);
  DropWindowMessages(hwnd);
  if (HasBackend()) CurrentBackend().WindowDestroyed(hwnd);
  if (w->child) {
    if (WindowObject* p = FindWindow(w->parent)) std::erase(p->children, hwnd);
  } else {
    // Off the stack before the cover update, since a rebuild of the uncovered desktop walks this
    // list.
    std::erase(State().topLevel, hwnd);
    TopLevelCoverChanged(hwnd, true);
  }
  // Last, because the steps above still need the object; w is dangling from here.
  Handles().Free(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindow(hwnd) ? TRUE : FALSE; }

// A child is visible only if every window up to its top-level one is; a child whose parent is gone
// is not. A minimized window still counts as visible.
BOOL IsWindowVisible(HWND hwnd) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (w->desktop) return TRUE;
  while (w) {
    if (!w->visible) return FALSE;
    if (!w->child) return TRUE;
    w = FindWindow(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  WindowObject* w = FindWindow(hwnd);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  Region before = CoverOf(*w);
  bool covering = w->visible && !w->child;
  // Moving an icon leaves the normal rectangle alone for the later restore, and ignores width and
  // height.
  if (w->minimized && !w->child) {
    // Compared before minPosition is overwritten; once set, the flag stays set through later
    // moves.
    w->minPlaced = w->minPlaced || w->minPosition != POINT{x, y};
    w->minPosition = POINT{x, y};
  } else {
    w->normal = RECT{x, y, x + width, y + height};
  }
  if (!w->child) WindowGeometryChanged(before, covering, hwnd);
  else if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !rc) return FALSE;
  *rc = ScreenRectOf(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rc) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !rc) return FALSE;
  RECT r = ScreenRectOf(*w);
  RECT in = InsetsOf(*w);
  int width = r.right - r.left - in.left - in.right;
  // A captioned 200 by 100 window has insets 1, 19, 1, 1, so its client area is 198 by 80. At
  // height 10 the result is -10, which is clamped to 0.
  int height = r.bottom - r.top - in.top - in.bottom;
  *rc = RECT{0, 0, std::max(0, width), std::max(0, height)};
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  WindowObject* w = FindWindow(hwnd);
  // The caller must fill in length beforehand.
  if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT) || w->desktop) return FALSE;
  placement->flags = 0;
  // Hidden wins over minimized: a hidden icon reports SW_HIDE.
  placement->showCmd = !w->visible ? SW_HIDE : w->minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  placement->ptMinPosition = w->minPosition;
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->normal;
  return TRUE;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  WindowObject* w = FindWindow(hwnd);
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!w) return 0;
  // One byte is kept for the terminator: with size 5, "Notepad" gives "Note" and returns 4.
  std::size_t n = std::min<std::size_t>(w->title.size(), std::size_t(size - 1));
  std::memcpy(buffer, w->title.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL SetWindowText(HWND hwnd, const char* text) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return FALSE;
  // An icon's title box is as wide as its title: what it covers changes with the text.
  Region before = CoverOf(*w);
  w->title = text ? text : "";
  if (!w->child) WindowGeometryChanged(before, w->visible, hwnd);
  else if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
  return TRUE;
}

// Made on first use and kept out of the top-level stack, so EnumWindows does not list it.
HWND GetDesktopWindow() {
  WindowState& s = State();
  if (!FindWindow(s.desktop)) {
    auto w = std::make_unique<WindowObject>();
    w->className = "#desktop";
    w->proc = DefWindowProc;
    w->desktop = true;
    w->visible = true;
    s.desktop = HWND{Handles().Add(std::move(w))};
  }
  return s.desktop;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM value) {
  if (!proc) return FALSE;
  // Top first, as Windows lists them; a copy, since a callback may change the stack. The
  // copy's memory is kept for the next call (a window region is rebuilt among thousands of
  // windows several times a second); a call from a callback takes memory of its own.
  std::vector<HWND>& spare = State().enumSpare;
  std::vector<HWND> windows;
  windows.swap(spare);
  windows.assign(State().topLevel.rbegin(), State().topLevel.rend());
  BOOL all = TRUE;
  for (HWND h : windows) {
    // An earlier callback may have destroyed this window; windows made during the walk are not
    // visited.
    if (!FindWindow(h)) continue;
    if (!proc(h, value)) {
      all = FALSE;
      break;
    }
  }
  windows.clear();
  // A nested call may have left a larger buffer in spare; the larger one is kept.
  if (windows.capacity() > spare.capacity()) spare.swap(windows);
  return all;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYOPEN: return 1;
    case WM_QUERYENDSESSION: return 1;
    case WM_ERASEBKGND: {
      WindowObject* w = FindWindow(hwnd);
      // 0 tells the sender that the background was not erased.
      if (!w || !w->background) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(HDC(Handle(static_cast<std::uint32_t>(wParam))), &rc, w->background);
      return 1;
    }
    default: return 0;
  }
}

// Returns whether the window was disabled before, so FALSE can also mean it was already enabled.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  WindowObject* w = FindWindow(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt || !HasBackend()) return FALSE;
  *pt = CurrentBackend().CursorPos();
  return TRUE;
}
