// The work area a window manager publishes (_NET_WORKAREA for the current desktop).
#include "win/x11/x11_desktop_state.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/geometry/rect.h"

#include <algorithm>

namespace win::x11 {

// The work area a window manager publishes for the current desktop, within the screen; empty
// when there is none that leaves anything.
void ReadWorkArea(WorkAreaState& area, const Connection& x) {
  area.stale = false;
  area.published = RECT{};
  if (x.atoms[NetWorkarea] == XCB_NONE) return;
  xcb_get_property_cookie_t areas =
      xcb_get_property(x.c, 0, x.root, x.atoms[NetWorkarea], XCB_ATOM_CARDINAL, 0, 4 * 64);
  xcb_get_property_cookie_t current =
      xcb_get_property(x.c, 0, x.root, x.atoms[NetCurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
  Reply<xcb_get_property_reply_t> a(Await(x, xcb_get_property_reply, areas));
  Reply<xcb_get_property_reply_t> d(Await(x, xcb_get_property_reply, current));
  if (!a || a->format != 32) return;
  int count = xcb_get_property_value_length(a.get()) / 16;
  if (count == 0) return;
  std::uint32_t desk = 0;
  if (d && d->format == 32 && xcb_get_property_value_length(d.get()) >= 4)
    desk = *static_cast<std::uint32_t*>(xcb_get_property_value(d.get()));
  if (desk >= std::uint32_t(count)) desk = 0;
  auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(a.get())) + 4 * desk;
  RECT r{LONG(std::min<std::uint32_t>(v[0], 0x7FFF)), LONG(std::min<std::uint32_t>(v[1], 0x7FFF)),
         0, 0};
  r.right = r.left + LONG(std::min<std::uint32_t>(v[2], 0x7FFF));
  r.bottom = r.top + LONG(std::min<std::uint32_t>(v[3], 0x7FFF));
  RECT screen{0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels};
  RECT inside;
  if (IntersectRect(&inside, &r, &screen)) area.published = inside;
}

void NoteRootProperty(WorkAreaState& area, const Connection& x, xcb_atom_t atom) {
  if (atom != XCB_NONE && (atom == x.atoms[NetWorkarea] || atom == x.atoms[NetCurrentDesktop]))
    area.stale = true;
}

void RefreshWorkArea(WorkAreaState& area, const Connection& x) {
  if (area.stale) ReadWorkArea(area, x);
}

void ArrangeIconsFor(WorkAreaState& area, const RECT& now) {
  if (now == area.arrangedFor) return;
  bool first = area.arrangedFor.right == area.arrangedFor.left;
  area.arrangedFor = now;
  if (!first && HasBackend()) events::WorkAreaChanged();
}

// The work area changes with _NET_WORKAREA, and with the size of the screen or of our window.
RECT Desktop::WorkArea() const {
  const RECT& published = s_->workArea.published;
  if (s_->surface.window.window != XCB_NONE || published.right <= published.left)
    return ScreenRect();
  return published;
}

}  // namespace win::x11
