// The choice of window source: the compositor's own environment variable names it.
#include "win/wayland/compositor_windows.h"

#include "win/wayland/hyprland_windows.h"
#include "win/wayland/sway_windows.h"

#include <cstdlib>

namespace win::wayland {

std::unique_ptr<WindowSource> OpenWindowSource(std::string& why) {
  if (const char* sock = std::getenv("SWAYSOCK"); sock && *sock) return OpenSwayWindows(sock, why);
  if (const char* sig = std::getenv("HYPRLAND_INSTANCE_SIGNATURE"); sig && *sig) {
    return OpenHyprlandWindows(sig, why);
  }
  why = "this compositor does not tell where its windows are; windows are not walls";
  return nullptr;
}

}  // namespace win::wayland
