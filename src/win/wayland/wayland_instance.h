// One instance per Wayland display: a lock file beside the display's socket, held (flock)
// while the program runs, so a second program on the same display finds it taken.
#pragma once

#include <string>

namespace win::wayland {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process holds the lock now (taken here, or before). A lock file that
  // cannot be made counts as free: no second instance can be told, none is refused.
  bool Claim();

 private:
  int fd_ = -1;
};

// $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY.fennimaw.lock, or the socket's own path with the suffix
// when WAYLAND_DISPLAY is absolute.
std::string InstanceLockPath();

}  // namespace win::wayland
