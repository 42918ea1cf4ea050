// The cursor's place, read ahead of the Step that needs it.
#include "win/x11/x11_desktop_state.h"

#include <chrono>

namespace win::x11 {

// The window the cursor's place is read against: the root, or our own desktop window, whose
// patterns see the cursor relative to it.
xcb_window_t PointerWindow(const DesktopState& s) {
  return s.window.window != XCB_NONE ? s.window.window : s.root;
}

// Reads the reply of the query that is out if it has come in, without waiting.
bool TakePointerReply(DesktopState& s) {
  if (!s.pointerAhead) return false;
  void* ready = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_poll_for_reply(s.c, s.pointerCookie.sequence, &ready, &error)) return false;
  std::free(error);
  s.pointerAhead = false;
  ++s.counts.replies;
  Reply<xcb_query_pointer_reply_t> r(static_cast<xcb_query_pointer_reply_t*>(ready));
  if (r) {
    s.pointerLast = POINT{r->win_x, r->win_y};
    s.pointerKnown = true;
    s.pointerTime = std::chrono::steady_clock::now();
  }
  return true;
}

POINT Desktop::Pointer() {
  DesktopState& s = *s_;
  bool asked = s.pointerAhead;
  bool fresh = TakePointerReply(s);
  // A place older than a few Steps is too old to stand in: then the Step waits.
  bool recent = s.pointerKnown &&
                std::chrono::steady_clock::now() - s.pointerTime < std::chrono::milliseconds(250);
  if (asked && (fresh || recent)) {
    if (!fresh) ++s.counts.pointerLate;
    return s.pointerLast;
  }
  Reply<xcb_query_pointer_reply_t> r(
      Await(s, xcb_query_pointer_reply, xcb_query_pointer(s.c, PointerWindow(s))));
  if (!r) return POINT{-1, -1};
  s.pointerLast = POINT{r->win_x, r->win_y};
  s.pointerKnown = true;
  s.pointerTime = std::chrono::steady_clock::now();
  return s.pointerLast;
}

void Desktop::PrefetchPointer() {
  TakePointerReply(*s_);
  if (s_->pointerAhead) return;  // the one before is still out: no pile of queries
  s_->pointerCookie = xcb_query_pointer(s_->c, PointerWindow(*s_));
  s_->pointerAhead = true;
}

}  // namespace win::x11
