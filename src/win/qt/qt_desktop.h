// The Qt desktop the x11 and wayland backends share: the program's Qt windows (dialogs,
// message boxes, the colour chooser), the icon's lifecycle as the windows' states ask for it,
// the session bus's idle inhibitor, the clock and the wait in Qt's event loop, the install
// steps and the exit guard. Each backend keeps only its own desktop (surfaces, pixels, the
// icon's native window) and answers the few questions of `DesktopBelow`.
// Invariant: at most one QtDesktop is installed; the exit guard finds it and no other.
#pragma once

#include "win/backend.h"
#include "win/qt/idle_inhibitor.h"
#include "win/qt/native_windows.h"
#include "win/types.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;
class QWindow;

namespace win::qt {

class MessageBoxes;
class QtDialogs;
class QtTray;

// What the Qt desktop asks of the backend's own desktop below it.
class DesktopBelow {
 public:
  // Shows the icon of the minimized program window `hwnd`, making it first if need be.
  virtual void ShowIcon(HWND hwnd) = 0;
  // Hides the icon of `hwnd`, where it has one shown.
  virtual void HideIcon(HWND hwnd) = 0;
  // `hwnd` is destroyed: so is its icon.
  virtual void ForgetIcon(HWND hwnd) = 0;
  // Every icon goes; while the process ends they are only let go (Qt may be half torn down).
  virtual void DropIcons(bool processEnding) = 0;
  // The native window of `hwnd`'s icon, that its dialogs are transient for; null for none.
  virtual QWindow* IconNativeWindow(HWND hwnd) { return nullptr; }
  // At exit: whether the display, or Qt's connection to it, is gone (what is written is sent
  // first, so that a display that went is found out).
  virtual bool LostAtExit() = 0;
  // The session ends during exit: what the desktop below can still do before the process ends.
  virtual void EndAtExit() {}

 protected:
  ~DesktopBelow() = default;
};

class QtDesktop {
 public:
  QtDesktop(NativeWindows& own, DesktopBelow& below);
  ~QtDesktop();
  QtDesktop(const QtDesktop&) = delete;
  QtDesktop& operator=(const QtDesktop&) = delete;

  // The clock: milliseconds since the desktop was made, and the time of day.
  std::uint64_t Now() const;
  long TimeOfDaySeconds() const;
  // Sleeps until `deadline` (no limit without one), a watched descriptor, a Qt event or a
  // termination signal. While none of Qt's widgets is up, Qt's loop has run nothing for a
  // second and it wakes through a descriptor this wait can watch, the wait is the program's
  // own: one ppoll on those descriptors, and Qt's events run only when one of Qt's woke it
  // (own_wait.cpp); else it sleeps in Qt's loop with one timer.
  void Sleep(std::optional<std::uint64_t> deadline);

  // The backend's hooks of the same names.
  void ShowMessageBox(HWND box, const std::string& text, const std::string& caption, UINT flags,
                      std::function<void(int)> done);
  void DialogOpened(HWND dialog);
  void DialogClosing(HWND dialog);
  void ShowColorChooser(HWND box, COLORREF initial, const std::array<COLORREF, 16>& custom,
                        std::function<void(const Backend::ColorChoice&)> done);
  // A window of ours changed: the Qt windows follow it, or, for the program's window, its icon
  // shows while it is minimized and visible and hides otherwise.
  void WindowChanged(HWND hwnd);
  void WindowDestroyed(HWND hwnd);
  // Brings back the dialogs a window manager minimised; false when none is (the icon's open).
  bool RestoreMinimised();
  // The program's icon in the desktop's system tray.
  bool ShowTrayIcon(const Backend::TrayIcon& tray);
  void HideTrayIcon();
  // A window of ours that the window system says it minimised, where Qt cannot hear of it.
  void OwnWindowMinimised(HWND hwnd);
  // The desktop's idle inhibitor on the session bus, held while the screen saver is off.
  void HoldIdle(bool hold);

  // Drops every Qt window and the icons (the backend's destructor calls it first, while its
  // desktop still stands).
  void Drop();

  // Once set (the display went), the exit guard leaves the end to the session's end.
  void SessionEnded() { sessionEnded_ = true; }

 private:
  friend void GuardExit();
  // The icon standing in for `hwnd` while a window manager keeps its dialogs minimised,
  // whatever the window's own state; hidden again only where that state does not show it.
  void StandInIcon(HWND hwnd, bool show);

  NativeWindows& own_;
  DesktopBelow& below_;
  std::unique_ptr<QtDialogs> dialogs_;
  std::unique_ptr<MessageBoxes> boxes_;
  std::unique_ptr<QtTray> tray_;  // made when the program first asks for it
  IdleInhibitor inhibitor_;
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<QTimer> wakeTimer_;  // one for every wait: making one each time costs more
  bool sessionEnded_ = false;
};

// A backend on the Qt desktop: the hooks that are the Qt desktop's are answered here, once for
// every such backend. Its constructor calls UseQtDesktop with its register of native windows;
// its destructor calls Qt().Drop() first, while its own desktop still stands.
class QtBackend : public Backend, public DesktopBelow {
 public:
  QtDesktop& Qt() { return *qt_; }

  std::uint64_t Now() override { return qt_->Now(); }
  long TimeOfDaySeconds() override { return qt_->TimeOfDaySeconds(); }
  void ShowMessageBox(HWND box, const std::string& text, const std::string& caption, UINT flags,
                      std::function<void(int)> done) override {
    qt_->ShowMessageBox(box, text, caption, flags, std::move(done));
  }
  void DialogOpened(HWND dialog) override { qt_->DialogOpened(dialog); }
  void DialogClosing(HWND dialog) override { qt_->DialogClosing(dialog); }
  void ShowColorChooser(HWND box, COLORREF initial, const std::array<COLORREF, 16>& custom,
                        std::function<void(const ColorChoice&)> done) override {
    qt_->ShowColorChooser(box, initial, custom, std::move(done));
  }
  void WindowChanged(HWND hwnd) override { qt_->WindowChanged(hwnd); }
  void WindowDestroyed(HWND hwnd) override { qt_->WindowDestroyed(hwnd); }
  bool ShowTrayIcon(const TrayIcon& tray) override { return qt_->ShowTrayIcon(tray); }
  void HideTrayIcon(HWND) override { qt_->HideTrayIcon(); }

 protected:
  void UseQtDesktop(NativeWindows& own) { qt_ = std::make_unique<QtDesktop>(own, *this); }

 private:
  std::unique_ptr<QtDesktop> qt_;
};

// A descriptor watched from Qt's event loop, and by the program's own wait: `readable` runs
// when it has something to read, while the watch is on.
class FdWatch {
 public:
  FdWatch(int fd, std::function<void()> readable);
  ~FdWatch();
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;
  void SetEnabled(bool on);
  int Fd() const { return fd_; }
  bool Enabled() const { return enabled_; }

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  int fd_;
  bool enabled_ = true;
};

// Every watch that stands, for the program's own wait (own_wait.cpp).
const std::vector<FdWatch*>& Watches();


// The install steps every Qt backend takes, in order:
// before its connection opens (SIGPIPE ignored: writing to a display that went must end the
// session in order; the layer reset; no desktop installed),
void BeginInstall();
// once its connection is open (the application on `platform` with the exit guard, and the
// termination signals that wake Qt's loop),
void StartQt(const char* platform);
// and with its backend made: the backend installed in the layer, and its Qt desktop for the
// exit guard.
class QtBackend;
void FinishInstall(std::unique_ptr<QtBackend> backend);

// Qt ends the process by itself when its connection breaks (exit(1) on X, _exit on Wayland
// after one warning). Whichever connection is gone, this turns that ending into the session's
// end: the program's shut-down runs as far as it can, and the process ends with 0.
void GuardExit();

}  // namespace win::qt
