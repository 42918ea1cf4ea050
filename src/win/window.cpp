// Window classes, windows and the stack of top-level windows on the desktop.
// Invariant: TopLevelWindows() lists every live top-level window (the desktop excluded),
// bottom first, and the uncovered desktop is always screen minus the visible ones.
#include "win/backend.h"
#include "win/exposure.h"
#include "win/icon_layout.h"
#include "win/objects.h"
#include "win/window_internal.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win {

namespace {

// The state shared by the functions below. `uncovered` is a cache that means something only while
// `uncoveredValid` is true; `invalid` grows until RepaintDesktop takes it.
struct WindowState {
  std::vector<WindowClass> classes;
  std::vector<HWND> topLevel;
  HWND desktop;
  Region uncovered;
  bool uncoveredValid = false;
  Region invalid;  // the desktop's area waiting for its background
};

WindowState& State() {
  static WindowState state;
  return state;
}

// The pointer leads into the `classes` vector, so it holds only until a class is registered or
// removed. CreateWindow copies what it needs before it runs the window procedure.
WindowClass* FindClass(const char* name) {
  if (!name) return nullptr;
  for (auto& c : State().classes)
    if (EqualsIgnoringAsciiCase(c.name, name)) return &c;
  return nullptr;
}

// The procedure may destroy the window during this call, so a caller must look `hwnd` up again
// before it touches `w`.
void SendShowWindow(WindowObject& w, HWND hwnd, bool show) {
  if (w.proc) w.proc(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
}

}  // namespace

WindowObject* FindWindow(HWND hwnd) {
  return Handles().Find<WindowObject>(hwnd, ObjectKind::Window);
}

const std::vector<HWND>& TopLevelWindows() { return State().topLevel; }

// The order of the tests matters: a minimized window is its icon cell, whatever its normal
// rectangle says. A child's rectangle is relative to its parent's client area, so the parent chain
// is added up: a child at x 10 in a captioned parent at x 100 lies at 100 + kFrame + 10.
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

// What the window hides of the desktop. An icon's title box may reach beyond its cell, so it is
// joined on; an empty title rectangle adds nothing.
Region CoverOf(const WindowObject& w) {
  Region cover{ScreenRectOf(w)};
  if (RECT title = IconTitleRect(w); title.right > title.left) cover.Union(Region(title));
  return cover;
}

Frame FrameOf(DWORD style) {
  // WS_CAPTION is made of several bits, WS_BORDER among them, so the whole mask is compared, and
  // before the border test; otherwise a plain border would pass for a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) return Frame::Caption;
  if (style & WS_BORDER) return Frame::Border;
  return Frame::None;
}

// The RECT holds four widths here, one for each side, not a place on the screen.
RECT FrameInsets(DWORD style) {
  switch (FrameOf(style)) {
    case Frame::Caption: return RECT{kFrame, kFrame + kCaption, kFrame, kFrame};
    case Frame::Border: return RECT{kFrame, kFrame, kFrame, kFrame};
    case Frame::None: break;
  }
  return RECT{};
}

namespace {

// Children, the desktop and icons show their whole rectangle as client area.
RECT InsetsOf(const WindowObject& w) {
  if (w.child || w.desktop || w.minimized) return RECT{};
  return FrameInsets(w.style);
}

}  // namespace

POINT ClientOrigin(const WindowObject& w) {
  RECT in = InsetsOf(w);
  return POINT{in.left, in.top};
}

// Rebuilt only when the cache has been dropped, so whatever changes a window's place, visibility
// or title must drop it. Hidden windows cover nothing. The reference is to the cache itself and
// changes with the next rebuild.
const Region& UncoveredDesktop() {
  WindowState& s = State();
  if (!s.uncoveredValid) {
    Region covered;
    for (HWND h : s.topLevel) {
      WindowObject* w = FindWindow(h);
      if (w && w->visible) covered.Union(CoverOf(*w));
    }
    s.uncovered = Region(CurrentBackend().ScreenRect());
    s.uncovered.Subtract(covered);
    s.uncoveredValid = true;
  }
  return s.uncovered;
}

void InvalidateUncoveredCache() { State().uncoveredValid = false; }

// Call this after the window's new state is stored, with `before` as the cover it had until then.
// `wasCovering` is false for a window that was hidden. A null `hwnd` leaves the backend untold, as
// for foreign windows, whose changes come from outside the program.
void WindowGeometryChanged(const Region& before, bool wasCovering, HWND hwnd) {
  WindowState& s = State();
  s.uncoveredValid = false;
  if (wasCovering) {
    // What the window no longer covers shows the desktop's own background again.
    Region left = before;
    // The cache was dropped above, so this sees the new layout. A window moved from x 0-100 to x
    // 30-130 leaves only the strip 0-30, less whatever other windows cover of it.
    left.Intersect(UncoveredDesktop());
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

// The gathered area is taken and cleared before painting, then cut to what is uncovered now, since
// a window may have moved over it after it was marked. The part cut away is marked again when that
// window leaves.
void RepaintDesktop() {
  WindowState& s = State();
  if (s.invalid.Empty()) return;
  Region area = s.invalid;
  s.invalid = Region();
  area.Intersect(UncoveredDesktop());
  if (!area.Empty()) CurrentBackend().RepaintBackground(area);
}

// Forgets the lists and the cached regions only; it sends no messages and frees no window handles.
void ResetWindows() {
  WindowState& s = State();
  s.classes.clear();
  s.topLevel.clear();
  s.desktop = HWND();
  s.uncovered = Region();
  s.uncoveredValid = false;
  s.invalid = Region();
}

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
  // A new window uncovers nothing, hence `false`; the call serves to drop the uncovered cache.
  WindowGeometryChanged(Region(rc), false, HWND());
  return hwnd;
}

void SetForeignWindow(HWND hwnd, const RECT& rc, bool visible) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !w->foreign) return;
  // An unchanged report ends here, so it costs no rebuild of the uncovered region.
  if (w->visible == visible && w->normal == rc) return;
  Region before{w->normal};
  bool covering = w->visible;
  w->normal = rc;
  w->visible = visible;
  WindowGeometryChanged(before, covering, HWND());
}

// Handles that are unknown or repeated are skipped, and windows not named keep their order above
// the named ones: a stack A, B, C given C, X, A, C becomes C, A, B. The uncovered cache stays
// good, since a union does not depend on the order.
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

using namespace win;

BOOL RegisterClass(const WNDCLASS* wc) {
  // Names are compared without regard to ASCII case, so a second class differing only in case is
  // refused.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || FindClass(wc->lpszClassName)) return FALSE;
  State().classes.push_back(WindowClass{wc->lpszClassName, wc->style, wc->lpfnWndProc,
                                        wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground});
  return TRUE;
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  auto& classes = State().classes;
  const char* name = className ? className : "";
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (EqualsIgnoringAsciiCase(it->name, name)) {
      for (HWND h : State().topLevel) {
        WindowObject* w = FindWindow(h);
        if (w && EqualsIgnoringAsciiCase(w->className, name)) return FALSE;
      }
      // Erasing invalidates the iterator, so the function returns at once instead of going on with
      // the loop.
      classes.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// The window gets its handle and its place in the stack, or among its parent's children, before
// WM_CREATE, so its procedure can already use `hwnd`. A procedure that answers -1 has the window
// destroyed and the caller gets a null handle.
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
  // CW_USEDEFAULT in `x` alone decides; the `y` passed with it is ignored.
  if (x == CW_USEDEFAULT) { x = 40; y = 40; }
  w->normal = RECT{x, y, x + width, y + height};
  w->minimized = (style & WS_MINIMIZE) != 0;
  WindowObject* raw = w.get();
  HWND hwnd{Handles().Add(std::move(w))};
  if (!hwnd) return HWND();
  if (raw->child) {
    if (WindowObject* p = FindWindow(parent)) p->children.push_back(hwnd);
  } else {
    State().topLevel.push_back(hwnd);
  }
  if (raw->minimized) raw->minPosition = NextIconSlot();
  // Here lParam carries `param` itself, not a pointer to a CREATESTRUCT as on Windows.
  if (raw->proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(hwnd);
    return HWND();
  }
  // The procedure may have destroyed the window without answering -1; the lookup keeps `raw` from
  // being used after that.
  if ((style & WS_VISIBLE) && FindWindow(hwnd)) {
    // ShowWindow sends WM_SHOWWINDOW only when visibility changes, so the flag has to be false
    // first.
    FindWindow(hwnd)->visible = false;
    ShowWindow(hwnd, raw->minimized ? SW_SHOWMINIMIZED : SW_SHOW);
  } else if (HasBackend()) {
    CurrentBackend().WindowChanged(hwnd);
  }
  return hwnd;
}

// Returns whether the window was visible before, not whether the call worked. `before` is measured
// first, since the switch may turn the window into an icon or back.
BOOL ShowWindow(HWND hwnd, int cmd) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  bool wasVisible = w->visible;
  bool covering = wasVisible && !w->child;
  Region before = CoverOf(*w);
  bool show = cmd != SW_HIDE;
  switch (cmd) {
    case SW_HIDE: break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      // A window that is already an icon keeps its place.
      if (!w->minimized) { w->minimized = true; w->minPosition = NextIconSlot(); }
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      w->minimized = false;
      break;
    // Other commands, SW_SHOW among them, show the window as it is: an icon stays an icon.
    default: break;
  }
  if (show != wasVisible) {
    // Sent before `visible` changes, so the procedure still finds the old visibility. It may
    // destroy the window, hence the new lookup.
    SendShowWindow(*w, hwnd, show);
    w = FindWindow(hwnd);
    if (!w) return wasVisible;
  }
  w->visible = show;
  if (!w->child) WindowGeometryChanged(before, covering, hwnd);
  else if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
  return wasVisible ? TRUE : FALSE;
}

// Each call into a window procedure may destroy this window, so `w` is looked up again after each
// one, and a window already gone counts as success. Hiding comes first, so that the desktop
// beneath is marked for repainting by ShowWindow.
BOOL DestroyWindow(HWND hwnd) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->desktop) return FALSE;
  if (w->visible && !w->child) {
    ShowWindow(hwnd, SW_HIDE);
    w = FindWindow(hwnd);
    if (!w) return TRUE;
  }
  w->proc(hwnd, WM_DESTROY, 0, 0);
  w = FindWindow(hwnd);
  if (!w) return TRUE;
  // A copy, because each child erases itself from the parent's list as it goes.
  std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyWindow(c);
  w = FindWindow(hwnd);
  if (!w) return TRUE;
  // Timers, queued messages and the backend are dealt with while the handle is still valid; it is
  // freed last.
  KillWindowTimers(hwnd);
  DropWindowMessages(hwnd);
  if (HasBackend()) CurrentBackend().WindowDestroyed(hwnd);
  if (w->child) {
    if (WindowObject* p = FindWindow(w->parent)) std::erase(p->children, hwnd);
  } else {
    std::erase(State().topLevel, hwnd);
    State().uncoveredValid = false;
  }
  Handles().Free(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindow(hwnd) ? TRUE : FALSE; }

// A child counts as visible only if it and its parents up to the top-level window are; a missing
// parent gives FALSE.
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
  // Moving an icon leaves the normal rectangle alone, so restoring brings the old place and size
  // back; width and height are ignored. `minPlaced` is set by the first move to a different
  // position and then stays set.
  if (w->minimized && !w->child) {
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
  // A window lower than its frame and caption would give a negative height; it is reported as 0.
  int height = r.bottom - r.top - in.top - in.bottom;
  *rc = RECT{0, 0, std::max(0, width), std::max(0, height)};
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  WindowObject* w = FindWindow(hwnd);
  // The caller must set `length` before the call, as on Windows.
  if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT) || w->desktop) return FALSE;
  placement->flags = 0;
  // Hidden wins over minimized, so a hidden icon reports SW_HIDE.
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
  // `size` counts the closing null: "Hello" into 4 bytes gives "Hel" and returns 3.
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

// Made when first asked for, and again after ResetWindows. It is kept out of `topLevel`, so it
// covers nothing and EnumWindows does not list it.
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
  // Top first, as Windows lists them; a copy, since a callback may change the stack.
  std::vector<HWND> windows(State().topLevel.rbegin(), State().topLevel.rend());
  for (HWND h : windows) {
    // An earlier callback may have destroyed this window.
    if (!FindWindow(h)) continue;
    if (!proc(h, value)) return FALSE;
  }
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYOPEN: return 1;
    case WM_QUERYENDSESSION: return 1;
    case WM_ERASEBKGND: {
      WindowObject* w = FindWindow(hwnd);
      // Without a background brush the answer is 0, meaning nothing was erased.
      if (!w || !w->background) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(HDC(Handle(static_cast<std::uint32_t>(wParam))), &rc, w->background);
      return 1;
    }
    default: return 0;
  }
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
  // As on Windows, the result tells whether the window was disabled before, not success.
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
