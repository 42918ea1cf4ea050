// The work area a window manager publishes (_NET_WORKAREA for the current desktop).
#include "win/x11/x11_desktop_state.h"

#include "win/geometry/rect.h"

#include <algorithm>

namespace win::x11 {

// The work area a window manager publishes for the current desktop, within the screen; empty
// when there is none that leaves anything.
RECT ReadWorkArea(DesktopState& s) {
  if (s.workAreaAtom == XCB_NONE) return RECT{};
  xcb_get_property_cookie_t area =
      xcb_get_property(s.c, 0, s.root, s.workAreaAtom, XCB_ATOM_CARDINAL, 0, 4 * 64);
  xcb_get_property_cookie_t current =
      xcb_get_property(s.c, 0, s.root, s.currentDesktopAtom, XCB_ATOM_CARDINAL, 0, 1);
  Reply<xcb_get_property_reply_t> a(Await(s, xcb_get_property_reply, area));
  Reply<xcb_get_property_reply_t> d(Await(s, xcb_get_property_reply, current));
  if (!a || a->format != 32) return RECT{};
  int count = xcb_get_property_value_length(a.get()) / 16;
  if (count == 0) return RECT{};
  std::uint32_t desk = 0;
  if (d && d->format == 32 && xcb_get_property_value_length(d.get()) >= 4)
    desk = *static_cast<std::uint32_t*>(xcb_get_property_value(d.get()));
  if (desk >= std::uint32_t(count)) desk = 0;
  auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(a.get())) + 4 * desk;
  RECT r{LONG(std::min<std::uint32_t>(v[0], 0x7FFF)), LONG(std::min<std::uint32_t>(v[1], 0x7FFF)), 0, 0};
  r.right = r.left + LONG(std::min<std::uint32_t>(v[2], 0x7FFF));
  r.bottom = r.top + LONG(std::min<std::uint32_t>(v[3], 0x7FFF));
  RECT screen{0, 0, s.screen->width_in_pixels, s.screen->height_in_pixels};
  RECT inside;
  if (!IntersectRect(&inside, &r, &screen)) return RECT{};
  return inside;
}

RECT Desktop::WorkArea() const {
  if (s_->window.window != XCB_NONE || s_->workArea.right <= s_->workArea.left) return ScreenRect();
  return s_->workArea;
}

}  // namespace win::x11
