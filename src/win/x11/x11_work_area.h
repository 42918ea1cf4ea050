// The work area a window manager publishes (_NET_WORKAREA for the current desktop), the edges
// the docks keep for themselves (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT: i3's bar publishes
// no work area), RandR 1.5's monitors, and the monitors the layer's icons were last laid out
// for. Written only by x11_work_area.cpp.
#pragma once

#include "win/x11/x11_connection.h"

#include <cstdint>
#include <map>
#include <vector>

namespace win::x11 {

struct TopWindow;
struct WindowList;
struct WorkAreaState {
  RECT published{};    // empty: none published
  bool stale = false;  // a property it is read from changed
  std::vector<MonitorArea> monitors;  // RandR's, without work areas; none: the screen is one
  bool monitorsStale = false;
  std::vector<RECT> struts;                  // on the screen
  std::vector<xcb_window_t> strutsReadFor;   // the mapped windows they were read from
  // The window list's version and our windows when those were last compared with the list.
  std::uint64_t strutsListVersion = 0;
  std::vector<xcb_window_t> strutsOwn;
  std::vector<MonitorArea> arrangedFor;      // what the layer's icons were last laid out for
};

// Reads the work area the window manager publishes now.
void ReadWorkArea(WorkAreaState& area, const Connection& x);
// A property of the root changed: the work area is read again after the events.
void NoteRootProperty(WorkAreaState& area, const Connection& x, xcb_atom_t atom);
// RandR tells of the screen or its monitors changed: they are read again after the events.
void NoteMonitorsChanged(WorkAreaState& area);
// After the events: the work area and the monitors read again where they may have changed,
// and the struts when the mapped windows (not ours) are not those they were read from; a
// frame's struts are its client's. The mapped windows are looked through only when the list
// or our windows changed since the last look.
void RefreshWorkArea(WorkAreaState& area, const Connection& x, const WindowList& list,
                     const std::map<xcb_window_t, HWND>& own, int screenWidth, int screenHeight);
// A dock's strut (_NET_WM_STRUT_PARTIAL's 12 values, or _NET_WM_STRUT's 4) as the rectangles it
// keeps along the edges of a screen of this size.
std::vector<RECT> StrutRects(const std::uint32_t* values, int count, int width, int height);
// `area` (a monitor) less the struts that lie on it, each cutting from the edge it is nearest.
RECT LessStruts(RECT area, const std::vector<RECT>& struts);
// The layer's icons arranged again when the monitors and their work areas (`now`) differ
// from what they were laid out for.
void ArrangeIconsFor(WorkAreaState& area, const std::vector<MonitorArea>& now);

}  // namespace win::x11
