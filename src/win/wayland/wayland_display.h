// The layer's own connection to the compositor: the globals it offers, its outputs with their
// places in the global layout (xdg-output), and the seat's pointer and keyboard handed to the
// surface they are on, the keys as the seat's keymap reads them. Qt keeps a connection of its
// own for its windows.
#pragma once

#include <wayland-client.h>

#include "win/geometry/rect.h"
#include "win/types.h"
#include "win/wayland/wayland_keymap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwp_idle_inhibit_manager_v1;
struct xdg_wm_base;

namespace win::wayland {

struct Output {
  std::uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  RECT rect{};  // in the global layout; from xdg-output, else from wl_output's mode at 0, 0
  bool known = false;  // its place and size have been told
  int scale = 1;       // its buffers' scale: pixels on the output for one in the layout
  int scaleTold = 0;   // as the last wl_output.done told it
};

// What a surface of ours hears from the seat, in surface-local pixels.
struct SurfaceInput {
  std::function<void(int x, int y)> enter;
  std::function<void(int x, int y)> motion;
  std::function<void()> leave;
  std::function<void(std::uint32_t time, bool pressed)> leftButton;
  // The keyboard came to the surface, or left it.
  std::function<void(bool on)> keyboard;
  // The symbols of the keys pressed while the keyboard is on the surface, as the seat's
  // keymap gives them.
  std::function<void(xkb_keysym_t symbol)> key;
};

class Display {
 public:
  // Null, with a one-line reason, when there is no compositor or it lacks what the desktop
  // needs (wl_compositor, wl_subcompositor, wl_shm, zwlr_layer_shell_v1).
  static std::unique_ptr<Display> Connect(std::string& why);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  wl_display* Get() const { return display_; }
  int Fd() const { return wl_display_get_fd(display_); }
  wl_compositor* Compositor() const { return compositor_; }
  wl_shm* Shm() const { return shm_; }
  wl_subcompositor* Subcompositor() const { return subcompositor_; }
  zwlr_layer_shell_v1* LayerShell() const { return layerShell_; }
  zwlr_screencopy_manager_v1* Screencopy() const { return screencopy_; }
  zwp_idle_inhibit_manager_v1* IdleInhibit() const { return idleInhibit_; }
  xdg_wm_base* WmBase() const { return wmBase_; }
  wl_seat* Seat() const { return seat_; }
  // Whether a layer surface may take the keyboard when clicked (layer-shell's on_demand).
  bool KeyboardOnDemand() const;
  // The serial of the last button press on a surface of ours: a popup's grab names it.
  std::uint32_t LastPressSerial() const { return pressSerial_; }
  const std::vector<std::unique_ptr<Output>>& Outputs() const { return outputs_; }
  // The bounding box of every output in the global layout: the desktop.
  RECT Layout() const;

  // Reads what the socket has (never blocks) and dispatches it; false once the connection is
  // broken. Before sleeping: Flush.
  bool ReadAndDispatch();
  bool DispatchPending();
  void Flush();
  bool RoundTrip();
  bool Broken() const { return wl_display_get_error(display_) != 0; }

  // The outputs changed (one came, went, or moved): called after the change is complete.
  void OnOutputsChanged(std::function<void()> f) { outputsChanged_ = std::move(f); }

  void Listen(wl_surface* surface, SurfaceInput input) { inputs_[surface] = std::move(input); }
  void Forget(wl_surface* surface);
  // The surface the pointer is on, or null.
  wl_surface* PointerSurface() const { return pointerSurface_; }
  // The surface the keyboard is on, or null.
  wl_surface* KeyboardSurface() const { return keyboardSurface_; }

  // Registry and seat callbacks (C listeners reach them through these).
  void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void GlobalRemoved(std::uint32_t name);
  void OutputKnown(Output& o);
  void SeatCapabilities(std::uint32_t caps);
  void PointerEnter(wl_surface* surface, int x, int y);
  void PointerMotion(int x, int y);
  void PointerLeave();
  void PointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button, bool pressed);
  void KeyboardEnter(wl_surface* surface);
  void KeyboardLeave();
  void Key(std::uint32_t key, bool pressed);
  Keymap& Keys() { return keymap_; }

 private:
  Display() = default;
  void WatchOutput(Output& o);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  zwp_idle_inhibit_manager_v1* idleInhibit_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  std::uint32_t layerShellVersion_ = 0;
  std::uint32_t pressSerial_ = 0;
  Keymap keymap_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::function<void()> outputsChanged_;
  std::map<wl_surface*, SurfaceInput> inputs_;
  wl_surface* pointerSurface_ = nullptr;
  wl_surface* keyboardSurface_ = nullptr;
  bool settingUp_ = true;
};

}  // namespace win::wayland
