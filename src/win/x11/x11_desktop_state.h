// The X desktop's parts together, for the files of this folder only. Each part is a record
// that its own file writes (its header says which); another part reads it, or changes it
// through that file's functions. The one table that hands each X event to the parts, in the
// order they hear it, is x11_events.cpp's.
#pragma once

#include "win/x11/x11_connection.h"
#include "win/x11/x11_desktop.h"
#include "win/x11/x11_own_windows.h"
#include "win/x11/x11_pointer.h"
#include "win/x11/x11_session.h"
#include "win/x11/x11_surface.h"
#include "win/x11/x11_traits.h"
#include "win/x11/x11_window_list.h"
#include "win/x11/x11_work_area.h"

#include <array>

namespace win::x11 {

struct DesktopState;

// What our connection hears on the root from the start: its children, its properties (the
// wallpaper), its exposures. The pointer's part adds the cursor's motion once it is read.
inline constexpr std::uint32_t kRootEvents =
    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_EXPOSURE;

// One X event to its part's handler (x11_events.cpp).
using EventHandler = void (*)(DesktopState& s, const xcb_generic_event_t* e);

struct DesktopState {
  Connection x;            // x11_connection.cpp
  Traits traits;           // x11_traits.cpp
  WindowList list;         // x11_window_list.cpp, x11_window_probe.cpp
  SurfaceState surface;    // x11_surface.cpp, x11_overlay.cpp, x11_frame_sync.cpp, x11_pixels.cpp
  OwnWindows own;          // x11_own_windows.cpp
  PointerState pointer;    // x11_pointer.cpp
  WorkAreaState workArea;  // x11_work_area.cpp
  SessionState session;    // x11_session.cpp
  // The root's properties read again at most once a Step while their changes keep coming
  // (x11_events.cpp): a flood of changes (another client rewriting _NET_WORKAREA thousands
  // of times a second) costs a read a Step, not one each. Allowed again at each Step, when a
  // read finds nothing more to come, and whenever the loop waits for no Step.
  bool rereadAllowed = true;
  bool wallpaperStale = false;  // the root's wallpaper property changed under the overlay
  // By event type (the send-event bit cleared); the extensions' events where they sit on this
  // server. x11_events.cpp.
  std::array<EventHandler, 128> handlers{};
};

// Fills `s.handlers` once the extensions are known.
void RouteEvents(DesktopState& s);

}  // namespace win::x11
