// The screen as the compositor shows it, through wlr-screencopy: the wallpaper the desktop's
// reads take where nothing of ours is drawn.
#pragma once

#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_picture.h"

namespace win::wayland {

// Every output's picture, placed in desktop coordinates (the layout's top-left at 0, 0).
// Empty when the compositor offers no screencopy or a capture failed.
Wallpaper CaptureScreen(Display& display);

}  // namespace win::wayland
