// The cursor's place, read ahead of the Step that needs it. Written only by x11_pointer.cpp.
#pragma once

#include "win/types.h"

#include <xcb/xcb.h>

#include <chrono>

namespace win::x11 {

struct PointerState {
  bool ahead = false;  // a pointer query is out and its reply not yet read
  xcb_query_pointer_cookie_t cookie{};
  bool known = false;  // the last place a reply gave, and when
  POINT last{-1, -1};
  std::chrono::steady_clock::time_point time;
};

}  // namespace win::x11
