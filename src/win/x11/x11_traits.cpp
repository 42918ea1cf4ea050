// The desktop's traits: what the window manager and the compositor publish, read in one place
// and read again whenever one of them may have changed (a manager that starts, is replaced or
// ends; a compositor toggled; a wallpaper set). How the overlay is made follows from them
// alone, never from a window manager's name.
#include "win/x11/x11_desktop_state.h"

#include <algorithm>

namespace win::x11 {

namespace {

// The window manager's check window, where it names itself there too (EWMH): a value left by
// a manager that has ended names no window, or one that does not name itself.
xcb_window_t LiveCheckWindow(DesktopState& s) {
  xcb_window_t check = WindowProperty(s, s.root, s.atoms[NetSupportingWmCheck], XCB_ATOM_WINDOW);
  if (check == XCB_NONE || WindowProperty(s, check, s.atoms[NetSupportingWmCheck], XCB_ATOM_WINDOW) != check)
    return XCB_NONE;
  return check;
}

bool Supports(DesktopState& s, xcb_atom_t atom) {
  Reply<xcb_get_property_reply_t> r(Await(
      s, xcb_get_property_reply, xcb_get_property(s.c, 0, s.root, s.atoms[NetSupported], XCB_ATOM_ATOM, 0, 4096)));
  if (!r || r->format != 32) return false;
  auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  int n = xcb_get_property_value_length(r.get()) / 4;
  return std::find(v, v + n, atom) != v + n;
}

xcb_window_t CompositorOwner(DesktopState& s) {
  Reply<xcb_get_selection_owner_reply_t> r(
      Await(s, xcb_get_selection_owner_reply, xcb_get_selection_owner(s.c, s.atoms[NetWmCm])));
  return r ? r->owner : XCB_NONE;
}

}  // namespace

DesktopTraits ReadTraits(DesktopState& s) {
  DesktopTraits t;
  t.checkWindow = LiveCheckWindow(s);
  if (t.checkWindow != XCB_NONE) {
    // Its end is heard as the check window's DestroyNotify.
    std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(s.c, t.checkWindow, XCB_CW_EVENT_MASK, &mask);
    t.keepsDesktopWindows = Supports(s, s.atoms[NetWmWindowTypeDesktop]);
  }
  xcb_window_t owner = CompositorOwner(s);
  t.compositor = owner != XCB_NONE;
  // The same client holds both when its IDs share the base the server gave it.
  const std::uint32_t clientBits = ~xcb_get_setup(s.c)->resource_id_mask;
  t.compositingManager = t.compositor && t.checkWindow != XCB_NONE &&
                         (owner & clientBits) == (t.checkWindow & clientBits);
  t.wallpaperPublished = WindowProperty(s, s.root, s.atoms[XRootPmapId], XCB_ATOM_PIXMAP) != XCB_NONE ||
                         WindowProperty(s, s.root, s.atoms[EsetrootPmapId], XCB_ATOM_PIXMAP) != XCB_NONE;
  return t;
}

// A compositing window manager paints in its own order, in which it may put windows it does
// not manage above all it does (KWin, xfwm4 and muffin do): there the overlay is a desktop
// window the manager keeps at the bottom, where it keeps such windows.
bool OverlayKeptByManager(const DesktopTraits& t) { return t.compositingManager && t.keepsDesktopWindows; }

// A compositing window manager with no wallpaper published paints a desktop of its own,
// from no X window or pixmap (mutter's background, KWin's black): the overlay is then
// transparent, so that what it paints shows where the overlay is erased.
bool OverlayTransparent(const DesktopTraits& t, bool shell) {
  return t.compositingManager && !t.wallpaperPublished && !shell;
}

}  // namespace win::x11
