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
  p.overChild = r.child != XCB_NONE;
}

// Sent now: an answer as new as anything the server told before it; a hint that comes later
// with an older sequence number is about a move the answer already holds.
xcb_query_pointer_cookie_t Query(PointerState& p, const DesktopState& s) {
  xcb_query_pointer_cookie_t cookie = xcb_query_pointer(s.x.c, PointerWindow(s));
  p.moved = false;
  return cookie;
}

// Asking is needed unless the root would have told of a move since the last answer.
bool MustAsk(const PointerState& p) { return !p.watching || !p.known || p.moved || p.overChild; }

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
  if (!p.watching && s_->surface.window.window == XCB_NONE) {
    const std::uint32_t mask = kRootEvents | XCB_EVENT_MASK_POINTER_MOTION |
                               XCB_EVENT_MASK_POINTER_MOTION_HINT | XCB_EVENT_MASK_ENTER_WINDOW |
                               XCB_EVENT_MASK_LEAVE_WINDOW;
    xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
    p.watching = true;
    p.moved = true;
  }
  if (!p.ahead && !MustAsk(p)) return p.last;
  bool asked = p.ahead;
  bool fresh = TakePointerReply(p, x);
  // A place older than a few Steps is too old to stand in: then the Step waits.
  bool recent =
      p.known && std::chrono::steady_clock::now() - p.time < std::chrono::milliseconds(250);
  if (asked && (fresh || recent)) {
    if (!fresh) ++x.counts.pointerLate;
    return p.last;
  }
  Reply<xcb_query_pointer_reply_t> r(Await(x, xcb_query_pointer_reply, Query(p, *s_)));
  if (!r) return POINT{-1, -1};
  Take(p, *r);
  return p.last;
}

void Desktop::PrefetchPointer() {
  PointerState& p = s_->pointer;
  TakePointerReply(p, s_->x);
  if (p.ahead) return;  // the one before is still out: no pile of queries
  // A cursor that moved lately will likely move again before the Step: asked ahead, as a
  // query the Step waits for costs more than one it never needed.
  const bool lately = std::chrono::steady_clock::now() - p.movedAt < std::chrono::milliseconds(250);
  if (!MustAsk(p) && !lately) return;
  p.cookie = Query(p, *s_);
  p.ahead = true;
}

bool TakePointerEvent(PointerState& p, xcb_window_t root, const xcb_generic_event_t* e) {
  const std::uint8_t type = e->response_type & 0x7F;
  if (type != XCB_MOTION_NOTIFY && type != XCB_ENTER_NOTIFY && type != XCB_LEAVE_NOTIFY)
    return false;
  const auto* ev = reinterpret_cast<const xcb_enter_notify_event_t*>(e);  // the same shape
  if (ev->event != root) return true;
  // Told after the last query went out (sequence numbers wrap: compared as a difference).
  const bool newer = p.ahead || std::int32_t(e->full_sequence - p.cookie.sequence) >= 0;
  if (type == XCB_LEAVE_NOTIFY && ev->detail == XCB_NOTIFY_DETAIL_INFERIOR) p.overChild = true;
  if (newer) {
    p.moved = true;
    p.movedAt = std::chrono::steady_clock::now();
  }
  return true;
}

}  // namespace win::x11
