// A pointer for a compositor with no input devices: wlr-virtual-pointer on a connection of
// the test's own. Its coming gives the seat a pointer, so clients get wl_pointer events as
// from a real mouse.
#pragma once

#include <cstdint>
#include <string>

struct wl_display;
struct wl_registry;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace wltest {

class VirtualPointer {
 public:
  // `display`: the socket's absolute path. Ok() is false when the compositor offers none.
  explicit VirtualPointer(const std::string& display);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;
  bool Ok() const { return pointer_ != nullptr; }

  // To `x`, `y` of a layout `width` x `height` (absolute, as a tablet would).
  void MoveTo(int x, int y, int width, int height);
  void Left(bool pressed);
  // A press and a release of the left button.
  void Click();

  void Global(wl_registry* registry, std::uint32_t name, const char* interface);

 private:
  std::uint32_t Time();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

}  // namespace wltest
