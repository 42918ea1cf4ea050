// The work area a window manager publishes (_NET_WORKAREA for the current desktop), and the
// one the layer's icons were last laid out for. Written only by x11_work_area.cpp.
#pragma once

#include "win/x11/x11_connection.h"

namespace win::x11 {

struct WorkAreaState {
  RECT published{};    // empty: none published
  RECT arrangedFor{};  // the work area the layer's icons were last laid out for
  bool stale = false;  // a property it is read from changed
};

// Reads the work area the window manager publishes now.
void ReadWorkArea(WorkAreaState& area, const Connection& x);
// A property of the root changed: the work area is read again after the events.
void NoteRootProperty(WorkAreaState& area, const Connection& x, xcb_atom_t atom);
// After the events: the work area read again where it may have changed.
void RefreshWorkArea(WorkAreaState& area, const Connection& x);
// The layer's icons arranged again when the work area (`now`) differs from what they were
// laid out for.
void ArrangeIconsFor(WorkAreaState& area, const RECT& now);

}  // namespace win::x11
