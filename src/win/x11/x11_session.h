// The server's services to the session: the screen saver's suspension and the one-instance
// selection's window. Written only by x11_session.cpp.
#pragma once

#include <xcb/xcb.h>

namespace win::x11 {

struct SessionState {
  bool suspended = false;                  // the screen saver, by us
  xcb_window_t instanceWindow = XCB_NONE;  // owns the one-instance selection
};

}  // namespace win::x11
