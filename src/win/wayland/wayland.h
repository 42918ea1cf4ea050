// The real desktop on a Wayland compositor as the layer's backend: layer-shell surfaces under
// every window for the pixels and the icon, the compositor's own IPC for the walls, Qt on its
// wayland platform for the event loop, the dialogs, message boxes and colour chooser.
#pragma once

#include <cstdint>
#include <string>

namespace win::wayland {

// Installs the wayland backend (a fresh layer on the compositor in $WAYLAND_DISPLAY). False,
// with a one-line reason in `why`, when no compositor can be reached or it offers no
// layer-shell, so the caller can fall back to a desktop of its own.
bool Install(std::string& why);

// For tests: the pixels the desktop's surfaces have sent as damage so far.
std::int64_t DamagedPixels();

}  // namespace win::wayland
