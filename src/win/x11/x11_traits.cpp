// The desktop's traits, read from what the server and the window manager publish.
#include "win/x11/x11_traits.h"

#include <algorithm>

namespace win::x11 {

namespace {

// The window manager's check window, where it names itself there too (EWMH): a value left
// by a manager that has ended names no window, or one that does not name itself.
xcb_window_t LiveCheckWindow(const Connection& x) {
  xcb_window_t check = WindowProperty(x, x.root, x.atoms[NetSupportingWmCheck], XCB_ATOM_WINDOW);
  if (check == XCB_NONE || WindowProperty(x, check, x.atoms[NetSupportingWmCheck], XCB_ATOM_WINDOW) != check)
    return XCB_NONE;
  return check;
}

bool Supports(const Connection& x, xcb_atom_t atom) {
  Reply<xcb_get_property_reply_t> r(Await(
      x, xcb_get_property_reply, xcb_get_property(x.c, 0, x.root, x.atoms[NetSupported], XCB_ATOM_ATOM, 0, 4096)));
  if (!r || r->format != 32) return false;
  auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  int n = xcb_get_property_value_length(r.get()) / 4;
  return std::find(v, v + n, atom) != v + n;
}

xcb_window_t CompositorOwner(const Connection& x) {
  Reply<xcb_get_selection_owner_reply_t> r(
      Await(x, xcb_get_selection_owner_reply, xcb_get_selection_owner(x.c, x.atoms[NetWmCm])));
  return r ? r->owner : XCB_NONE;
}

}  // namespace

void ReadCompositor(Traits& t, const Connection& x) { t.compositor = CompositorOwner(x) != XCB_NONE; }

void ReadTraits(Traits& t, const Connection& x) {
  t.stale = false;
  t.checkWindow = LiveCheckWindow(x);
  t.keepsDesktopWindows = false;
  if (t.checkWindow != XCB_NONE) {
    // Its end is heard as the check window's DestroyNotify.
    std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, t.checkWindow, XCB_CW_EVENT_MASK, &mask);
    t.keepsDesktopWindows = Supports(x, x.atoms[NetWmWindowTypeDesktop]);
  }
  const xcb_window_t owner = CompositorOwner(x);
  t.compositor = owner != XCB_NONE;
  // One client holds both when their IDs share the base the server gave it.
  const std::uint32_t clientBits = ~xcb_get_setup(x.c)->resource_id_mask;
  t.compositingManager =
      t.compositor && t.checkWindow != XCB_NONE && (owner & clientBits) == (t.checkWindow & clientBits);
  t.wallpaperPublished = WindowProperty(x, x.root, x.atoms[XRootPmapId], XCB_ATOM_PIXMAP) != XCB_NONE ||
                         WindowProperty(x, x.root, x.atoms[EsetrootPmapId], XCB_ATOM_PIXMAP) != XCB_NONE;
}

bool NoteCompositorSelection(Traits& t, const Connection& x,
                             const xcb_xfixes_selection_notify_event_t& ev) {
  if (ev.selection != x.atoms[NetWmCm]) return false;
  t.compositor =
      ev.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && ev.owner != XCB_NONE;
  t.stale = true;  // and whether the window manager holds it
  return true;
}

void NoteTraitsProperty(Traits& t, const Connection& x, xcb_atom_t atom) {
  if (atom != XCB_NONE && (atom == x.atoms[NetSupportingWmCheck] || atom == x.atoms[NetSupported] ||
                           atom == x.atoms[XRootPmapId] || atom == x.atoms[EsetrootPmapId]))
    t.stale = true;
}

void NoteTraitsWindowGone(Traits& t, xcb_window_t w) {
  if (w != XCB_NONE && w == t.checkWindow) t.stale = true;
}

bool RefreshTraits(Traits& t, const Connection& x) {
  if (!t.stale) return false;
  const Traits before = t;
  ReadTraits(t, x);
  return !(t == before);
}

bool OverlayKeptByManager(const Traits& t) { return t.compositingManager && t.keepsDesktopWindows; }

bool OverlayTransparent(const Traits& t, bool shell) {
  return t.compositingManager && !t.wallpaperPublished && !shell;
}

}  // namespace win::x11
