// A desktop of the program's own inside an ordinary, resizable top-level X window (--window):
// the window stands in for the root, its background is the headless desktop's wallpaper.
// Invariant: only the program's own windows are ever children of it, so nothing of another
// program is a wall there. xcb only; no Qt header.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace win::x11 {

struct WindowDesktop {
  xcb_window_t window = XCB_NONE;
  xcb_atom_t protocols = XCB_NONE;     // WM_PROTOCOLS
  xcb_atom_t deleteWindow = XCB_NONE;  // WM_DELETE_WINDOW: the user closes the desktop
};

// Makes the window (width x height, placed by the window manager), gives it the wallpaper and
// maps it. `pixel` turns 0xRRGGBB into a pixel of the screen's visual.
WindowDesktop CreateWindowDesktop(xcb_connection_t* c, const xcb_screen_t* screen, int width,
                                  int height, int bitsPerPixel, bool msbFirst,
                                  std::size_t maxRequestBytes,
                                  const std::function<std::uint32_t(std::uint32_t)>& pixel);

// The window manager passing on the user's close of the window.
bool IsCloseRequest(const WindowDesktop& d, const xcb_generic_event_t* e);

}  // namespace win::x11
