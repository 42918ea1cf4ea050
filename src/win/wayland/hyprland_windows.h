// The window source of Hyprland: its request socket (j/clients, j/monitors) and event socket.
#pragma once

#include "win/wayland/compositor_windows.h"
#include "win/wayland/source_wakeup.h"

#include <string_view>

namespace win::wayland {

// Connects to the Hyprland instance `signature`; null with the reason in `why`. Besides its
// events, the source asks for the clients every `look_every` (zero: never).
std::unique_ptr<WindowSource> OpenHyprlandWindows(const std::string& signature, std::string& why,
                                                  std::chrono::milliseconds look_every = kLookEvery);

// The windows that j/clients and j/monitors replies show, bottom first, in coordinates whose
// origin is the top-left of the union of the monitors, and, when `areas` is given, each
// monitor's work area (what its panels' reserved strips leave). False (and no windows) when
// either reply is not what Hyprland sends.
bool HyprlandWindowsFrom(std::string_view clients, std::string_view monitors,
                         std::vector<CompositorWindow>& windows, std::string& why,
                         std::vector<RECT>* areas = nullptr);

}  // namespace win::wayland
