// What the desktop is like, as far as the surface and the overlay depend on it: whether a
// compositor runs, and how the window manager paints what we put on the screen. Written only
// by x11_traits.cpp; the surface and the overlay read it.
#pragma once

#include "win/x11/x11_connection.h"

#include <xcb/xfixes.h>

namespace win::x11 {

struct Traits {
  bool compositor = false;  // someone owns _NET_WM_CM_Sn
  // The window manager's compositor paints every override-redirect window above all it
  // manages, whatever the X stacking: the overlay is a desktop window the manager keeps.
  bool unmanagedPaintedOnTop = false;
  // The compositor paints the desktop's picture itself, under every window, from no X window
  // or pixmap: the root has no background there.
  bool paintsOwnDesktop = false;
};

// Whether a compositor owns its selection now (a round trip).
void ReadCompositor(Traits& t, const Connection& x);
// The compositor's selection changed hands; false when the event is about another selection.
bool NoteCompositorSelection(Traits& t, const Connection& x,
                             const xcb_xfixes_selection_notify_event_t& ev);
// How the window manager running now paints (a round trip or two).
void ReadWindowManager(Traits& t, const Connection& x);

}  // namespace win::x11
