// What a window wears around its client area, decided from its style here and nowhere else,
// and where its client area lies.
#include "win/windows/window_internal.h"
#include "win/windows/window_state.h"

namespace win {

using namespace windows;

Frame FrameOf(DWORD style) {
  if ((style & WS_CAPTION) == WS_CAPTION) return Frame::Caption;
  if (style & WS_BORDER) return Frame::Border;
  return Frame::None;
}

RECT FrameInsets(DWORD style) {
  switch (FrameOf(style)) {
    case Frame::Caption: return RECT{kFrame, kFrame + kCaption, kFrame, kFrame};
    case Frame::Border: return RECT{kFrame, kFrame, kFrame, kFrame};
    case Frame::None: break;
  }
  return RECT{};
}

namespace windows {

// Children, the desktop and icons show their whole rectangle as client area.
RECT InsetsOf(const WindowObject& w) {
  if (w.child || w.desktop || w.minimized) return RECT{};
  return FrameInsets(w.style);
}

}  // namespace windows

POINT ClientOrigin(const WindowObject& w) {
  RECT in = InsetsOf(w);
  return POINT{in.left, in.top};
}

}  // namespace win
