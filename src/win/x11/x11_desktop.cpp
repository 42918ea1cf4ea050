// The X side of the real desktop, in xcb: the connection opened and the surface first
// chosen, the parts made in the order they need each other. Requests are pipelined, every
// reply is checked, and an X error (a window that vanished between two requests) is never fatal.
#include "win/x11/x11_desktop_state.h"

#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <string>

namespace win::x11 {

std::unique_ptr<Desktop> Desktop::Open(SurfaceChoice choice, std::string& why) {
  return Open(choice, why, 640, 480);
}

std::unique_ptr<Desktop> Desktop::Open(SurfaceChoice choice, std::string& why, int windowWidth,
                                       int windowHeight) {
  auto s = std::make_unique<DesktopState>();
  if (!OpenConnection(s->x, why)) return nullptr;
  const Connection& x = s->x;
  RouteEvents(*s);
  OpenSharedImage(s->surface, x,
                  std::max<int>(x.screen->width_in_pixels,
                                choice == SurfaceChoice::Window ? windowWidth : 0),
                  std::max<int>(x.screen->height_in_pixels,
                                choice == SurfaceChoice::Window ? windowHeight : 0));
  if (choice == SurfaceChoice::Window) {
    OpenWindowDesktop(s->surface, x, s->list, windowWidth, windowHeight);
    xcb_flush(x.c);
    return std::unique_ptr<Desktop>(new Desktop(std::move(s)));
  }
  // Listen before reading anything, so that no change falls between the two: the root's
  // children, its properties (the wallpaper), its exposures, the compositor's selection, the
  // screen's size.
  xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &kRootEvents);
  if (x.hasXfixes)
    xcb_xfixes_select_selection_input(x.c, x.root, x.atoms[NetWmCm],
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  if (x.hasRandr) xcb_randr_select_input(x.c, x.root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
  ReadWorkArea(s->workArea, x);
  NoteMonitorsChanged(s->workArea);
  ReadTraits(s->traits, x);
  OpenSurface(s->surface, x, s->traits, s->list, s->own, choice);
  // The layer hears of the windows at the first ProcessEvents.
  xcb_flush(x.c);
  return std::unique_ptr<Desktop>(new Desktop(std::move(s)));
}

Desktop::Desktop(std::unique_ptr<DesktopState> state) : s_(std::move(state)) {}

Desktop::~Desktop() {
  // The layer's windows are gone by now (the layer resets before its backend goes).
  if (!s_ || !s_->x.c) return;
  DropSharedImage(s_->surface, s_->x);
  if (s_->surface.overlay.up || s_->surface.window.window != XCB_NONE)
    xcb_destroy_window(s_->x.c, s_->surface.surface);
  xcb_flush(s_->x.c);
}

int Desktop::Fd() const { return xcb_get_file_descriptor(s_->x.c); }
bool Desktop::Broken() const { return xcb_connection_has_error(s_->x.c) != 0; }
RECT Desktop::ScreenRect() const {
  const SurfaceState& surface = s_->surface;
  if (surface.window.window != XCB_NONE)
    return RECT{0, 0, surface.windowWidth, surface.windowHeight};
  return RECT{0, 0, surface.screenWidth, surface.screenHeight};
}

bool Desktop::UsesOverlay() const { return s_->surface.overlay.up; }
bool Desktop::UsesWindow() const { return s_->surface.window.window != XCB_NONE; }
bool Desktop::PutsShared() const { return s_->surface.shared.segment != 0; }
std::uint32_t Desktop::Surface() const { return s_->surface.surface; }
int Desktop::ScreenNumber() const { return s_->x.screenNumber; }

void Desktop::Flush() {
  MarkFrame(s_->surface.frames, s_->x);
  xcb_flush(s_->x.c);
}

void Desktop::RoundTrip() {
  std::free(Await(s_->x, xcb_get_input_focus_reply, xcb_get_input_focus(s_->x.c)));
}

ConnectionCounts Desktop::Counts() const { return s_->x.counts; }

}  // namespace win::x11
