// The cursor's place, read ahead of the Step that needs it.
#include "win/x11/x11_desktop_state.h"

#include <chrono>

namespace win::x11 {

namespace {

// The window the cursor's place is read against: the root, or our own desktop window, whose
// patterns see the cursor relative to it.
xcb_window_t PointerWindow(const DesktopState& s) {
  return s.surface.window.window != XCB_NONE ? s.surface.window.window : s.x.root;
}

void Take(PointerState& p, const xcb_query_pointer_reply_t& r) {
  p.last = POINT{r.win_x, r.win_y};
  p.known = true;
  p.time = std::chrono::steady_clock::now();
}

// Reads the reply of the query that is out if it has come in, without waiting.
bool TakePointerReply(PointerState& p, const Connection& x) {
  if (!p.ahead) return false;
  void* ready = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_poll_for_reply(x.c, p.cookie.sequence, &ready, &error)) return false;
  std::free(error);
  p.ahead = false;
  ++x.counts.replies;
  Reply<xcb_query_pointer_reply_t> r(static_cast<xcb_query_pointer_reply_t*>(ready));
  if (r) Take(p, *r);
  return true;
}

}  // namespace

POINT Desktop::Pointer() {
  PointerState& p = s_->pointer;
  const Connection& x = s_->x;
  bool asked = p.ahead;
  bool fresh = TakePointerReply(p, x);
  // A place older than a few Steps is too old to stand in: then the Step waits.
  bool recent =
      p.known && std::chrono::steady_clock::now() - p.time < std::chrono::milliseconds(250);
  if (asked && (fresh || recent)) {
    if (!fresh) ++x.counts.pointerLate;
    return p.last;
  }
  Reply<xcb_query_pointer_reply_t> r(
      Await(x, xcb_query_pointer_reply, xcb_query_pointer(x.c, PointerWindow(*s_))));
  if (!r) return POINT{-1, -1};
  Take(p, *r);
  return p.last;
}

void Desktop::PrefetchPointer() {
  PointerState& p = s_->pointer;
  TakePointerReply(p, s_->x);
  if (p.ahead) return;  // the one before is still out: no pile of queries
  p.cookie = xcb_query_pointer(s_->x.c, PointerWindow(*s_));
  p.ahead = true;
}

}  // namespace win::x11
