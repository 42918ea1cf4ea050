// What sway's and Hyprland's window sources share: an event socket and a timer on one
// descriptor, and on either a fresh look at the whole list, reported only when it changed.
#pragma once

#include "win/wayland/compositor_windows.h"
#include "win/wayland/source_wakeup.h"

#include <string>
#include <vector>

namespace win::wayland {

class PolledSource : public WindowSource {
 public:
  int Fd() const override { return wakeup_.Fd(); }
  const std::vector<CompositorWindow>& Windows() const override { return windows_; }
  const std::vector<RECT>& WorkAreas() const override { return areas_; }

 protected:
  // Asks the compositor for the whole list again (into windows_).
  virtual bool Refresh(std::string& why) = 0;
  // Forgets the last reply, so that the next one is read whatever it holds.
  virtual void ForgetReply() = 0;
  // Closes the compositor's sockets.
  virtual void CloseSockets() = 0;

  // When `news`, looks at the list again; true when it changed.
  bool LookAgain(bool news);
  // Says once, not at every event, that the windows are no longer known.
  void Lost(const std::string& why);
  // The compositor is gone: no descriptor and no windows from now on; true when that took
  // windows away.
  bool Forget();

  SourceWakeup wakeup_;
  std::string pending_;  // what arrived of an event not yet whole
  std::vector<CompositorWindow> windows_;
  std::vector<RECT> areas_;

 private:
  bool failing_ = false;
};

}  // namespace win::wayland
