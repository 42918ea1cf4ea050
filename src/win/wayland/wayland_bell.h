// The beep on a Wayland desktop: the desktop's own event sound for a bell (libcanberra's
// "bell"), where a sound theme and a sound server answer; else nothing.
#pragma once

struct ca_context;

namespace win::wayland {

class Bell {
 public:
  Bell() = default;
  ~Bell();
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  // Plays without waiting for the sound; a failure is silent, as a missing speaker is.
  void Ring();

 private:
  ca_context* context_ = nullptr;
  bool failed_ = false;  // no context can be had: not tried again
};

}  // namespace win::wayland
