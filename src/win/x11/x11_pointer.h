// The cursor's place, read ahead of the Step that needs it. Written only by x11_pointer.cpp.
#pragma once

#include "win/types.h"

#include <xcb/xcb.h>

#include <chrono>

namespace win::x11 {

// Once a Step has read the cursor, the root tells when it moves (motion hints: one event, then
// none until the next query), so that a cursor standing still over the bare desktop is never
// asked for again. Over a window of another program the root hears no motion: there, and on
// a desktop window of our own, every read asks as before.
struct PointerState {
  bool ahead = false;  // a pointer query is out and its reply not yet read
  xcb_query_pointer_cookie_t cookie{};
  bool known = false;  // the last place a reply gave, and when
  POINT last{-1, -1};
  std::chrono::steady_clock::time_point time;
  bool watching = false;   // the root's motion hints are selected
  bool moved = true;       // it moved after the last query went out (or that is not known)
  bool overChild = true;   // over a window: the root hears no motion there
  std::chrono::steady_clock::time_point movedAt;  // when a hint last came
};

// A motion or crossing event of the root's: noted; true for any pointer event, which is no news
// of the desktop.
bool TakePointerEvent(PointerState& p, xcb_window_t root, const xcb_generic_event_t* e);

}  // namespace win::x11
