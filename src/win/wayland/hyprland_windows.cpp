#include "win/wayland/hyprland_windows.h"

namespace win::wayland {

std::unique_ptr<WindowSource> OpenHyprlandWindows(const std::string& signature, std::string& why) {
  why = "Hyprland's window source is not ready yet";
  return nullptr;
}

bool HyprlandWindowsFrom(std::string_view clients, std::string_view monitors,
                         std::vector<CompositorWindow>& windows, std::string& why) {
  windows.clear();
  why = "not ready";
  return false;
}

}  // namespace win::wayland
