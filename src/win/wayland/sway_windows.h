// The window source of sway (and i3-compatible IPC): the tree over $SWAYSOCK.
#pragma once

#include "win/wayland/compositor_windows.h"
#include "win/wayland/source_wakeup.h"

#include <string_view>

namespace win::wayland {

// Connects to sway's IPC socket at `socket_path`; null with the reason in `why`. Besides its
// events, the source looks at the tree every `look_every` (zero: never).
std::unique_ptr<WindowSource> OpenSwayWindows(const std::string& socket_path, std::string& why,
                                              std::chrono::milliseconds look_every = kLookEvery);

// The windows a get_tree reply shows, bottom first, in coordinates whose origin is the
// top-left of the union of the outputs, and, when `areas` is given, the work area of each
// output (its shown workspace's box: sway leaves the panels' strips out of it). False (and
// no windows) when the reply is not a tree.
bool SwayWindowsFromTree(std::string_view json, std::vector<CompositorWindow>& windows, std::string& why,
                         std::vector<RECT>* areas = nullptr);

}  // namespace win::wayland
