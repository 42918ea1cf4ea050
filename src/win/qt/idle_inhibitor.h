// The desktop's idle inhibitor on the session bus (org.freedesktop.ScreenSaver): held while
// the program turns the screen saver off, so a desktop that blanks by its own timer does not.
#pragma once

namespace win::qt {

class IdleInhibitor {
 public:
  IdleInhibitor() = default;
  IdleInhibitor(const IdleInhibitor&) = delete;
  IdleInhibitor& operator=(const IdleInhibitor&) = delete;

  // Without a session bus, or a bus without the service, nothing is held.
  void Inhibit();
  void Uninhibit();

 private:
  unsigned cookie_ = 0;
};

}  // namespace win::qt
