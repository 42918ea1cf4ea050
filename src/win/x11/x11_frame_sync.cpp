// What the compositor shows of the 32-bit overlay kept current. Mutter acknowledges the
// overlay's damage on one connection after reading its pixels on another (a copy of the
// whole window, as Mesa's software GL takes it on Xvfb), so what is drawn between the two
// is acknowledged unseen and stays off the screen until the next drawing. The overlay takes
// part in the frame protocol (_NET_WM_SYNC_REQUEST_COUNTER, _NET_WM_FRAME_DRAWN): each flush
// of drawing marks a frame, and once the compositor says it has shown one (after its
// acknowledgement, on the same connection), what was drawn since the last such word is
// reported again. Invariant: `unshown` holds every overlay pixel drawn since the last
// _NET_WM_FRAME_DRAWN, and `open` whether any was drawn since the last mark.
#include "win/x11/x11_surface.h"

#include <xcb/sync.h>

namespace win::x11 {

void StartFrameSync(FrameSync& sync, const Connection& x, xcb_window_t overlay) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x.c, &xcb_sync_id);
  if (!ext || !ext->present) return;
  Reply<xcb_sync_initialize_reply_t> version(
      Await(x, xcb_sync_initialize_reply, xcb_sync_initialize(x.c, 3, 1)));
  if (!version) return;
  // The basic counter, then the extended one whose even values mark whole frames; set before
  // the overlay maps, as the protocol asks.
  for (std::uint32_t& counter : sync.counters) {
    counter = xcb_generate_id(x.c);
    xcb_sync_create_counter(x.c, counter, xcb_sync_int64_t{0, 0});
  }
  sync.serial = 0;
  sync.open = false;
  sync.unshown = Region();
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, overlay, x.atoms[NetWmSyncRequestCounter],
                      XCB_ATOM_CARDINAL, 32, 2, sync.counters);
}

void StopFrameSync(FrameSync& sync, const Connection& x) {
  for (std::uint32_t& counter : sync.counters) {
    if (counter != XCB_NONE) xcb_sync_destroy_counter(x.c, counter);
    counter = XCB_NONE;
  }
  sync.open = false;
  sync.unshown = Region();
}

void NoteOverlayDrawn(FrameSync& sync, const RECT& area) {
  if (sync.counters[1] == XCB_NONE || area.right <= area.left || area.bottom <= area.top) return;
  sync.unshown.Union(Region(area));
  sync.open = true;
}

// Called before every flush: what was drawn since the last mark is a whole frame now.
void MarkFrame(FrameSync& sync, const Connection& x) {
  if (!sync.open) return;
  sync.open = false;
  sync.serial += 2;
  xcb_sync_set_counter(
      x.c, sync.counters[1],
      xcb_sync_int64_t{std::int32_t(sync.serial >> 32), std::uint32_t(sync.serial)});
}

// The compositor has shown a frame and acknowledged the damage it read before. Copying each
// area drawn since onto itself changes no pixel and reports it as damage again, after that
// acknowledgement: the compositor reads it anew. The copy marks no frame, so this ends.
bool HandleFrameDrawn(FrameSync& sync, const Connection& x, const SurfaceState& surface,
                      const xcb_client_message_event_t& ev) {
  if (ev.window != surface.surface || ev.type != x.atoms[NetWmFrameDrawn] ||
      sync.counters[1] == XCB_NONE)
    return false;
  for (const RECT& r : sync.unshown.Rects())
    xcb_copy_area(x.c, surface.surface, surface.surface, surface.overlay.gc, std::int16_t(r.left),
                  std::int16_t(r.top), std::int16_t(r.left), std::int16_t(r.top),
                  std::uint16_t(r.right - r.left), std::uint16_t(r.bottom - r.top));
  sync.unshown = Region();
  return true;
}

}  // namespace win::x11
