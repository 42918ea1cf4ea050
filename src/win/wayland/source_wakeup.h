// The one descriptor a window source hands the desktop: readable when the compositor's events
// arrive, and when the time for the next look at the windows has come. Neither sway nor
// Hyprland sends an event when a floating window is moved or resized (by a command or by
// dragging it), so the events alone would leave a moved window's wall where it was.
#pragma once

#include "win/wayland/ipc_socket.h"

#include <chrono>
#include <string>

namespace win::wayland {

// How often a source looks at the windows without an event: often enough that a dragged
// window's wall follows it within a few frames, seldom enough to cost nothing measurable.
inline constexpr std::chrono::milliseconds kLookEvery{250};

class SourceWakeup {
 public:
  // Watches `events_fd` (which stays the caller's) and, unless `period` is zero, a timer.
  bool Open(int events_fd, std::chrono::milliseconds period, std::string& why);
  int Fd() const { return epoll_.get(); }
  // True once per expiry of the timer since the last call; never waits.
  bool TimeToLook();
  void Close();

 private:
  SocketFd epoll_;
  SocketFd timer_;
};

}  // namespace win::wayland
