// The cursor's place, read ahead of the Step that needs it. Written only by x11_pointer.cpp.
#pragma once

#include "win/types.h"
#include "win/x11/x11_connection.h"

#include <xcb/xcb.h>

#include <chrono>

namespace win::x11 {

// Once a Step has read the cursor, the root tells when it moves (motion hints: one event, then
// none until the next query), so that a cursor standing still over the bare desktop is never
// asked for again. Over a window of another program the root hears no motion: there XInput's
// raw motion tells of the move instead, heard until the first move after a query, as a hint
// is (a pointer swept fast would send hundreds a second). Without XInput 2.1, and on a desktop
// window of our own, every read over a window asks as before.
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
  bool rawSelected = false;  // the root's raw motion is heard
};

// A motion or crossing event of the root's, or a raw motion: noted; true for any pointer event,
// which is no news of the desktop.
bool TakePointerEvent(PointerState& p, const Connection& x, const xcb_generic_event_t* e);

}  // namespace win::x11
