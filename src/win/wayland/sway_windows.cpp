#include "win/wayland/sway_windows.h"

namespace win::wayland {

std::unique_ptr<WindowSource> OpenSwayWindows(const std::string& socket_path, std::string& why) {
  why = "sway's window source is not ready yet";
  return nullptr;
}

bool SwayWindowsFromTree(std::string_view json, std::vector<CompositorWindow>& windows, std::string& why) {
  windows.clear();
  why = "not ready";
  return false;
}

}  // namespace win::wayland
