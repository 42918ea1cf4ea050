// Where the layer's dialogs go on the screen: a template's place relative to its owner, the
// middle of the screen for a box without one, and never sticking out of the screen.
#include "win/dialogs/dialog_manager.h"

#include "win/windows/window_internal.h"

namespace win {

using namespace dialogs;

namespace {

// A template's position is relative to the owner's client area; an owner that shows no
// client area (none, hidden or iconic) leaves it relative to the screen.
POINT ReferencePoint(HWND owner) {
  WindowObject* w = FindWindow(owner);
  if (!w || w->desktop || !IsWindowVisible(owner) || w->minimized) return POINT{0, 0};
  RECT rc = ScreenRectOf(*w);
  POINT o = ClientOrigin(*w);
  return POINT{rc.left + o.x, rc.top + o.y};
}

}  // namespace

// Keeps a window of the given size inside the screen, as Windows moves a dialog that would
// stick out.
RECT KeepOnScreen(RECT rc) {
  RECT screen = CurrentBackend().ScreenRect();
  int dx = 0, dy = 0;
  if (rc.right > screen.right) dx = screen.right - rc.right;
  if (rc.left + dx < screen.left) dx = screen.left - rc.left;
  if (rc.bottom > screen.bottom) dy = screen.bottom - rc.bottom;
  if (rc.top + dy < screen.top) dy = screen.top - rc.top;
  OffsetRect(&rc, dx, dy);
  return rc;
}

RECT CentredOnScreen(int width, int height) {
  RECT screen = CurrentBackend().ScreenRect();
  RECT rc{0, 0, width, height};
  OffsetRect(&rc, (screen.right - width) / 2, (screen.bottom - height) / 2);
  return KeepOnScreen(rc);
}

RECT DialogWindowRect(const DialogTemplate& t, HWND owner) {
  POINT ref = ReferencePoint(owner);
  RECT client{ref.x + ToPixelsX(t.X), ref.y + ToPixelsY(t.Y), 0, 0};
  client.right = client.left + ToPixelsX(t.Width);
  client.bottom = client.top + ToPixelsY(t.Height);
  RECT in = FrameInsets(t.Style);
  return KeepOnScreen(RECT{client.left - in.left, client.top - in.top, client.right + in.right,
                           client.bottom + in.bottom});
}

}  // namespace win
