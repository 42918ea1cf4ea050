// The cursor's place, read ahead of the Step that needs it.
#include "win/x11/x11_desktop_state.h"

#include <xcb/xinput.h>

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

// Raw motion heard on the root from now on, or no more.
void HearRawMotion(PointerState& p, const Connection& x, bool hear) {
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, hear ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
  xcb_input_xi_select_events(x.c, x.root, 1, &mask.head);
  p.rawSelected = hear;
}

// Sent now: an answer as new as anything the server told before it; a hint that comes later
// with an older sequence number is about a move the answer already holds. Raw motion is heard
// again before it, so that no move after the answer goes untold.
xcb_query_pointer_cookie_t Query(PointerState& p, const DesktopState& s) {
  if (p.watching && s.x.hasRawMotion && !p.rawSelected) HearRawMotion(p, s.x, true);
  xcb_query_pointer_cookie_t cookie = xcb_query_pointer(s.x.c, PointerWindow(s));
  p.moved = false;
  return cookie;
}

// Over a window, a warp by another program to another window is told to no one (no device
// moved, and the root sees no crossing): an answer this old is asked again there.
constexpr std::chrono::seconds kUnheardWarp{5};

// Asking is needed unless the server would have told of a move since the last answer.
bool MustAsk(const PointerState& p) {
  if (!p.watching || !p.known || p.moved || (p.overChild && !p.rawSelected)) return true;
  return p.overChild && std::chrono::steady_clock::now() - p.time > kUnheardWarp;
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

bool Desktop::PointerAhead() const { return s_->pointer.ahead; }

namespace {

// Told after the last query went out (sequence numbers wrap: compared as a difference).
bool Newer(const PointerState& p, const xcb_generic_event_t* e) {
  return p.ahead || std::int32_t(e->full_sequence - p.cookie.sequence) >= 0;
}

void NoteMoved(PointerState& p) {
  p.moved = true;
  p.movedAt = std::chrono::steady_clock::now();
}

}  // namespace

bool TakePointerEvent(PointerState& p, const Connection& x, const xcb_generic_event_t* e) {
  const std::uint8_t type = e->response_type & 0x7F;
  if (type == XCB_GE_GENERIC) {
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
    if (!x.hasRawMotion || ge->extension != x.xinputOpcode ||
        ge->event_type != XCB_INPUT_RAW_MOTION)
      return false;
    // One move is enough until the next query; one that came before that query's answer is
    // in it, and the moves after must still be heard.
    if (Newer(p, e)) {
      NoteMoved(p);
      if (p.rawSelected) HearRawMotion(p, x, false);
    }
    return true;
  }
  if (type != XCB_MOTION_NOTIFY && type != XCB_ENTER_NOTIFY && type != XCB_LEAVE_NOTIFY)
    return false;
  const auto* ev = reinterpret_cast<const xcb_enter_notify_event_t*>(e);  // the same shape
  if (ev->event != x.root) return true;
  if (type == XCB_LEAVE_NOTIFY && ev->detail == XCB_NOTIFY_DETAIL_INFERIOR) p.overChild = true;
  if (Newer(p, e)) NoteMoved(p);
  return true;
}

}  // namespace win::x11
