// Our own windows on the desktop: never foreign, watched for what another client does to them,
// kept just above the surface (the icon), and showing the surface's background where they leave
// their pixels unpainted. Written only by x11_own_windows.cpp.
#pragma once

#include "win/x11/x11_connection.h"

#include <map>
#include <set>
#include <vector>

namespace win::x11 {

struct SurfaceState;
struct WindowList;

struct OwnWindows {
  std::map<xcb_window_t, HWND> ids;  // our windows (and their frames), with their program window
  struct Watched {
    Desktop::OwnWindowListener listener;
  };
  std::map<xcb_window_t, Watched> watched;
  // Our windows that show the surface's background, with where they lie.
  std::map<xcb_window_t, RECT> grounds;
  struct Report {
    xcb_window_t id;
    Desktop::OwnWindowChange change;
    RECT now;
  };
  std::vector<Report> reports;          // what another client did, kept until the events are read
  std::set<xcb_window_t> aboveSurface;  // our windows kept just above the surface (the icon)
};

void AddOwn(OwnWindows& own, xcb_window_t id, HWND hwnd);
// Forgets one of our windows and its frames; false when it was not ours.
bool RemoveOwn(OwnWindows& own, const Connection& x, xcb_window_t id);
// A window that is gone is no longer ours.
void ForgetOwn(OwnWindows& own, xcb_window_t id);
// A window manager's frame around one of our windows is ours as well: `client` went into
// `frame`, or the window list found the frames' clients.
void AdoptFrame(OwnWindows& own, xcb_window_t client, xcb_window_t frame);
void AdoptFrames(OwnWindows& own, const std::map<xcb_window_t, xcb_window_t>& frameClient);
// What the watch on `window` heard (`event` is the window the event was reported on).
void NoteWatched(OwnWindows& own, xcb_window_t event, xcb_window_t window,
                 Desktop::OwnWindowChange change, const RECT& now);
std::vector<OwnWindows::Report> TakeReports(OwnWindows& own);

// One of our windows shows what the surface shows where it is; every such window again.
void ShowGround(const Connection& x, const SurfaceState& surface, xcb_window_t id,
                const RECT& frame);
void ShowGrounds(const OwnWindows& own, const Connection& x, const SurfaceState& surface);
// Our windows kept above the surface go just above their floor.
void StackAboveSurface(const Connection& x, const SurfaceState& surface, const WindowList& list,
                       const OwnWindows& own, xcb_window_t id);
void StackAllAboveSurface(const OwnWindows& own, const Connection& x, const SurfaceState& surface,
                          const WindowList& list);
// Our windows kept above the surface taken out of the root and put back where they are, so
// that a compositor that met them before it made a window (the overlay's frame) paints them
// above that window as it does a new one.
void PresentAgain(const OwnWindows& own, const Connection& x);
// Whether one of the windows kept above the surface has come to lie below their floor.
bool OwnBelowSurface(const OwnWindows& own, const Connection& x, const SurfaceState& surface,
                     const WindowList& list);

}  // namespace win::x11
