// What the compositor shows of the 32-bit overlay kept current. Mutter acknowledges the
// overlay's damage on one connection after reading its pixels on another (a copy of the
// whole window, as Mesa's software GL takes it on Xvfb), so what is drawn between the two
// is acknowledged unseen and stays off the screen until the next drawing. The overlay takes
// part in the frame protocol (_NET_WM_SYNC_REQUEST_COUNTER, _NET_WM_FRAME_DRAWN): each flush
// of drawing marks a frame, and once the compositor says it has shown one (after its
// acknowledgement, on the same connection), what was drawn since the last such word is
// reported again. Invariant: `unshown` holds every overlay pixel drawn since the last
// _NET_WM_FRAME_DRAWN, and `frameOpen` whether any was drawn since the last mark.
#include "win/x11/x11_desktop_state.h"

#include <xcb/sync.h>

namespace win::x11 {

void StartFrameSync(DesktopState& s) {
  const xcb_query_extension_reply_t* sync = xcb_get_extension_data(s.c, &xcb_sync_id);
  if (!sync || !sync->present) return;
  Reply<xcb_sync_initialize_reply_t> version(
      Await(s, xcb_sync_initialize_reply, xcb_sync_initialize(s.c, 3, 1)));
  if (!version) return;
  // The basic counter, then the extended one whose even values mark whole frames; set before
  // the overlay maps, as the protocol asks.
  for (std::uint32_t& counter : s.frameCounters) {
    counter = xcb_generate_id(s.c);
    xcb_sync_create_counter(s.c, counter, xcb_sync_int64_t{0, 0});
  }
  s.frameSerial = 0;
  s.frameOpen = false;
  s.unshown = Region();
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmSyncRequestCounter],
                      XCB_ATOM_CARDINAL, 32, 2, s.frameCounters);
}

void StopFrameSync(DesktopState& s) {
  for (std::uint32_t& counter : s.frameCounters) {
    if (counter != XCB_NONE) xcb_sync_destroy_counter(s.c, counter);
    counter = XCB_NONE;
  }
  s.frameOpen = false;
  s.unshown = Region();
}

void NoteOverlayDrawn(DesktopState& s, const RECT& area) {
  if (s.frameCounters[1] == XCB_NONE || area.right <= area.left || area.bottom <= area.top) return;
  s.unshown.Union(Region(area));
  s.frameOpen = true;
}

// Called before every flush: what was drawn since the last mark is a whole frame now.
void MarkFrame(DesktopState& s) {
  if (!s.frameOpen) return;
  s.frameOpen = false;
  s.frameSerial += 2;
  xcb_sync_set_counter(s.c, s.frameCounters[1],
                       xcb_sync_int64_t{std::int32_t(s.frameSerial >> 32), std::uint32_t(s.frameSerial)});
}

// The compositor has shown a frame and acknowledged the damage it read before. Copying each
// area drawn since onto itself changes no pixel and reports it as damage again, after that
// acknowledgement: the compositor reads it anew. The copy marks no frame, so this ends.
bool HandleFrameDrawn(DesktopState& s, const xcb_generic_event_t* e) {
  if ((e->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
  const auto* ev = reinterpret_cast<const xcb_client_message_event_t*>(e);
  if (ev->window != s.surface || ev->type != s.atoms[NetWmFrameDrawn] || s.frameCounters[1] == XCB_NONE)
    return false;
  for (const RECT& r : s.unshown.Rects())
    xcb_copy_area(s.c, s.surface, s.surface, s.overlayGc, std::int16_t(r.left), std::int16_t(r.top),
                  std::int16_t(r.left), std::int16_t(r.top), std::uint16_t(r.right - r.left),
                  std::uint16_t(r.bottom - r.top));
  s.unshown = Region();
  return true;
}

}  // namespace win::x11
