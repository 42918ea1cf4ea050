/*
 * Moves and clicks a compositor's pointer over a Wayland connection of its own. The constructor
 * binds the manager as the registry announces it, then creates the pointer; if either is missing,
 * pointer_ stays null and MoveTo and Left do nothing. Each of those sends its request and a frame,
 * then waits in a roundtrip until the compositor has processed them.
 */
#include "virtual_pointer.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstring>

namespace wltest {

namespace {

const wl_registry_listener kRegistry = {
    [](void* d, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
      static_cast<VirtualPointer*>(d)->Global(r, name, interface);
    },
    [](void*, wl_registry*, std::uint32_t) {}};

}  // namespace

VirtualPointer::VirtualPointer(const std::string& display) {
  display_ = wl_display_connect(display.c_str());
  if (!display_) return;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistry, this);
  // The globals arrive during this roundtrip, which calls Global() and so sets manager_ before the
  // check below.
  wl_display_roundtrip(display_);
  if (!manager_) return;
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
  wl_display_roundtrip(display_);
}

VirtualPointer::~VirtualPointer() {
  if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
  if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) {
    // The destroy requests above are only queued; the roundtrip delivers them before the
    // connection closes.
    wl_display_roundtrip(display_);
    wl_display_disconnect(display_);
  }
}

void VirtualPointer::Global(wl_registry* r, std::uint32_t name, const char* interface) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

// Cutting to 32 bits makes the count wrap after about 49.7 days.
std::uint32_t VirtualPointer::Time() {
  return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

void VirtualPointer::MoveTo(int x, int y, int width, int height) {
  if (!pointer_) return;
  // The position is a fraction of the extent: x 50 of width 200 lands a quarter of the way across.
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, Time(), std::uint32_t(x), std::uint32_t(y),
                                          std::uint32_t(width), std::uint32_t(height));
  zwlr_virtual_pointer_v1_frame(pointer_);
  wl_display_roundtrip(display_);
}

void VirtualPointer::Left(bool pressed) {
  if (!pointer_) return;
  zwlr_virtual_pointer_v1_button(pointer_, Time(), BTN_LEFT,
                                 pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  wl_display_roundtrip(display_);
}

void VirtualPointer::Click() {
  // Left waits for the compositor, so the press is processed before the release is sent.
  Left(true);
  Left(false);
}

}  // namespace wltest
