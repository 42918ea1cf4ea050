// The desktop's traits, read from what the server and the window manager publish.
#include "win/x11/x11_traits.h"

#include <string>

namespace win::x11 {

void ReadCompositor(Traits& t, const Connection& x) {
  Reply<xcb_get_selection_owner_reply_t> r(
      Await(x, xcb_get_selection_owner_reply, xcb_get_selection_owner(x.c, x.atoms[NetWmCm])));
  t.compositor = r && r->owner != XCB_NONE;
}

bool NoteCompositorSelection(Traits& t, const Connection& x,
                             const xcb_xfixes_selection_notify_event_t& ev) {
  if (ev.selection != x.atoms[NetWmCm]) return false;
  t.compositor =
      ev.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && ev.owner != XCB_NONE;
  return true;
}

namespace {

std::string WindowManagerName(const Connection& x) {
  xcb_window_t check = WindowProperty(x, x.root, x.atoms[NetSupportingWmCheck], XCB_ATOM_WINDOW);
  if (check == XCB_NONE) return "";
  Reply<xcb_get_property_reply_t> name(
      Await(x, xcb_get_property_reply,
            xcb_get_property(x.c, 0, check, x.atoms[NetWmName], x.atoms[Utf8String], 0, 16)));
  if (!name) return "";
  return std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                     xcb_get_property_value_length(name.get()));
}

}  // namespace

void ReadWindowManager(Traits& t, const Connection& x) {
  const std::string wm = WindowManagerName(x);
  // KWin's compositor, and xfwm4's, paint every override-redirect window above all they manage.
  t.unmanagedPaintedOnTop = wm == "KWin" || wm == "Xfwm4";
  // Mutter (and GNOME Shell, which is mutter) paints the desktop's picture itself.
  t.paintsOwnDesktop = wm == "Mutter" || wm == "GNOME Shell";
}

}  // namespace win::x11
