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
// window's wall follows it within a few frames while windows change; four times as seldom
// once they have kept still for kQuickLooks looks, for each look costs the compositor a
// serialised tree.
inline constexpr std::chrono::milliseconds kLookEvery{250};
inline constexpr int kQuickLooks = 12;

class SourceWakeup {
 public:
  // Watches `events_fd` (which stays the caller's) and, unless `period` is zero, a timer.
  bool Open(int events_fd, std::chrono::milliseconds period, std::string& why);
  int Fd() const { return epoll_.get(); }
  // True once per expiry of the timer since the last call; never waits.
  bool TimeToLook();
  // The windows changed: look at them often again.
  void Changed();
  // How often the timer fires now, as the timer itself holds it.
  std::chrono::milliseconds Period() const;
  void Close();

 private:
  bool Every(std::chrono::milliseconds period);

  SocketFd epoll_;
  SocketFd timer_;
  std::chrono::milliseconds period_{0};
  int quickLooksLeft_ = 0;
};

}  // namespace win::wayland
