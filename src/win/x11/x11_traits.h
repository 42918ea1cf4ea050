// What the desktop is like, as far as the surface and the overlay depend on it: what the
// window manager and the compositor publish (a live _NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED,
// the compositor's selection and who holds it, a published wallpaper), read in one place and
// read again whenever one of them may have changed. Written only by x11_traits.cpp; the
// surface and the overlay read it. No window manager's name is read.
#pragma once

#include "win/x11/x11_connection.h"

#include <xcb/xfixes.h>

namespace win::x11 {

struct Traits {
  bool compositor = false;              // someone owns _NET_WM_CM_Sn
  xcb_window_t checkWindow = XCB_NONE;  // a window manager's live _NET_SUPPORTING_WM_CHECK
  bool keepsDesktopWindows = false;     // it names _NET_WM_WINDOW_TYPE_DESKTOP in _NET_SUPPORTED
  bool compositingManager = false;      // the compositor is the window manager itself
  bool wallpaperPublished = false;      // _XROOTPMAP_ID or ESETROOT_PMAP_ID on the root
  bool stale = false;                   // something they are read from changed
  friend bool operator==(const Traits& a, const Traits& b) {
    return a.compositor == b.compositor && a.checkWindow == b.checkWindow &&
           a.keepsDesktopWindows == b.keepsDesktopWindows && a.compositingManager == b.compositingManager &&
           a.wallpaperPublished == b.wallpaperPublished;
  }
};

// Whether a compositor owns its selection now (a round trip).
void ReadCompositor(Traits& t, const Connection& x);
// Every trait as the desktop publishes it now (a few round trips).
void ReadTraits(Traits& t, const Connection& x);
// The compositor's selection changed hands; false when the event is about another selection.
bool NoteCompositorSelection(Traits& t, const Connection& x,
                             const xcb_xfixes_selection_notify_event_t& ev);
// A property of the root changed, or a window was destroyed (the window manager's check
// window, as the manager ends): the traits are read again after the events.
void NoteTraitsProperty(Traits& t, const Connection& x, xcb_atom_t atom);
void NoteTraitsWindowGone(Traits& t, xcb_window_t w);
// After the events: read again where they may have changed; true when any did.
bool RefreshTraits(Traits& t, const Connection& x);

// A compositing window manager paints in an order of its own, in which it may put windows it
// does not manage above all it does (KWin, xfwm4 and muffin do): where it keeps desktop
// windows, the overlay is one it keeps at the bottom.
bool OverlayKeptByManager(const Traits& t);
// A compositing window manager with no wallpaper published and no shell's window paints a
// desktop of its own, from no X window or pixmap (mutter's background, KWin's black): the
// overlay is transparent there, so that an erase shows what it paints.
bool OverlayTransparent(const Traits& t, bool shell);

}  // namespace win::x11
