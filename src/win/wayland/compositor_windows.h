// Where the compositor's windows are, for the Wayland desktop's walls. Wayland itself never
// tells a client where other clients' windows are; some compositors do through their own IPC.
// One source per compositor sits behind this interface; the backend asks for the running one.
// Rectangles are the compositor's layout coordinates moved so that the top-left corner of the
// union of the outputs is 0,0 (the desktop's own origin), exclusive right and bottom edges.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win::wayland {

struct CompositorWindow {
  std::uint64_t id = 0;
  RECT rect{};
  bool visible = true;
  std::string title;
  std::int64_t pid = 0;  // the process that shows it; 0 where the compositor does not tell
};

class WindowSource {
 public:
  virtual ~WindowSource() = default;
  virtual int Fd() const = 0;          // readable when news arrived; -1: none
  virtual bool Dispatch() = 0;         // reads what arrived (never blocks); true when Windows() or WorkAreas() changed
  virtual const std::vector<CompositorWindow>& Windows() const = 0;  // bottom first, global layout coords
  // What each output leaves for windows once its panels have kept their strips, where the
  // compositor tells; empty where it does not.
  virtual const std::vector<RECT>& WorkAreas() const = 0;
};

// The source for the running compositor (sway: SWAYSOCK; Hyprland: HYPRLAND_INSTANCE_SIGNATURE),
// or null with a one-line reason in `why`.
std::unique_ptr<WindowSource> OpenWindowSource(std::string& why);

}  // namespace win::wayland
