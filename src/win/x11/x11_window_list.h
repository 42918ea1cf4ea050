// The window list: the mirror of the list root's children, bottom first, as the server tells
// of them, and what the layer last heard of it. Written only by x11_window_list.cpp and its
// probe (x11_window_probe.cpp, which fills the entries it is given and the frames' clients);
// the other parts read it and change it through the functions below.
#pragma once

#include "win/windows/walls.h"
#include "win/x11/x11_connection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace win::x11 {

struct OwnWindows;
struct SurfaceState;

// One child of the list root, as the server last told us.
struct TopWindow {
  xcb_window_t id = XCB_NONE;
  bool inputOutput = true;
  bool mapped = false;
  int x = 0, y = 0, width = 0, height = 0, border = 0;
  Margins shadow;  // _GTK_FRAME_EXTENTS (for a frame: its client's)
  // For a window manager's frame that publishes _NET_FRAME_EXTENTS: its client's outer box,
  // from the frame's top-left corner, and the frame drawn around it.
  std::optional<RECT> clientBox;
  Margins frameDrawn;
  bool desktopShell = false;
  bool probed = false;
  xcb_window_t vrootMark = XCB_NONE;  // the window its __SWM_VROOT names, if it has one
  bool unlisted = false;  // not among its parent's children: a compositor's overlay window
  HWND hwnd;
  RECT reported{};  // the wall last reported for `hwnd`
};

struct WindowList {
  xcb_window_t listRoot = XCB_NONE;  // whose children are the top-level windows (a virtual root)
  std::vector<TopWindow> windows;    // bottom first
  std::map<xcb_window_t, xcb_window_t> frameClient;  // a window manager's frame → its client
  std::vector<HWND> reportedOrder;                   // the stack last reported up
  bool changed = false;  // the layer has not yet heard of the list as it is
  std::uint64_t version = 0;  // counts the changes to the list: what sets `changed`, and probes
};

// The box it covers on the screen, its border included.
inline RECT OuterBox(const TopWindow& w) {
  return RECT{w.x, w.y, w.x + w.width + 2 * w.border, w.y + w.height + 2 * w.border};
}

const TopWindow* Find(const WindowList& list, xcb_window_t id);
TopWindow* Find(WindowList& list, xcb_window_t id);
// Moves an entry to just above `sibling` (to the bottom when there is none).
void Restack(WindowList& list, xcb_window_t id, xcb_window_t sibling);
// The list changed, or something the layer's view of it depends on (which windows are ours,
// the surface): the list is reported again.
void MarkChanged(WindowList& list);
// The list root's child that holds `w`: a window manager's frame may nest its client in a
// wrapper (KWin does), so the parent a reparenting names need not be the frame.
xcb_window_t TopLevelOf(const Connection& x, const WindowList& list, xcb_window_t w);

// What a window is to the layer: ours, a shell's, a canvas, or another program's.
WindowFacts FactsOf(const TopWindow& w, const OwnWindows& own, const SurfaceState& surface);

// The server's news of the list root's children.
void NoteCreated(WindowList& list, const xcb_create_notify_event_t& ev);
void NoteDestroyed(WindowList& list, const xcb_destroy_notify_event_t& ev);
void NoteMapped(WindowList& list, const xcb_map_notify_event_t& ev);
void NoteUnmapped(WindowList& list, const xcb_unmap_notify_event_t& ev);
void NoteConfigured(WindowList& list, const xcb_configure_notify_event_t& ev);
void NoteGravity(WindowList& list, const xcb_gravity_notify_event_t& ev);
void NoteReparented(WindowList& list, const xcb_reparent_notify_event_t& ev);
void NoteCirculated(WindowList& list, const xcb_circulate_notify_event_t& ev);
// A root child's virtual-root mark changed: what it is is read again.
void NoteVrootMark(WindowList& list, xcb_window_t w);

// Makes `listRoot`'s children the top-level windows: the old list leaves the layer, the new
// one is read (listening first, so that no change falls between the two).
void ListWindowsOf(WindowList& list, const Connection& x, const OwnWindows& own,
                   const SurfaceState& surface, xcb_window_t listRoot);
// The desktop of our own in a window: `window` stands in for the root and holds none of
// another program's windows.
void ListNothingUnder(WindowList& list, xcb_window_t window);
// Reads what the windows not yet probed are, in one batch.
void ProbeNew(WindowList& list, const Connection& x, const OwnWindows& own,
              const SurfaceState& surface);
// Brings the layer's foreign windows and their order in line with the list.
void ReportToLayer(WindowList& list, const OwnWindows& own, const SurfaceState& surface);

// What each window is, read in batches (x11_window_probe.cpp).
void Probe(WindowList& list, const Connection& x, const OwnWindows& own,
           const SurfaceState& surface, std::vector<TopWindow*> batch);

}  // namespace win::x11
