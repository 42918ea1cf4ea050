// The program's modal dialogs and its colour chooser as Qt 6 widgets on the real desktop.
// Invariant: a widget only mirrors the dialog manager's model; every user action goes back
// through the manager's User* calls, and each dialog's native window is ours and its layer
// rectangle is its real frame while it is up.
#pragma once

#include "win/backend.h"
#include "win/types.h"

#include <array>
#include <functional>
#include <memory>

class QWindow;

namespace win::qt {

class NativeWindows;

// True once the process has begun to exit (registered when the first QtDialogs is made, so
// after the application): Qt's own globals may then already be gone, and widgets must be
// left to the connection's end rather than destroyed.
bool ProcessEnding();

class QtDialogs {
 public:
  explicit QtDialogs(NativeWindows& desktop);
  ~QtDialogs();
  QtDialogs(const QtDialogs&) = delete;
  QtDialogs& operator=(const QtDialogs&) = delete;

  // The backend's hooks of the same meaning.
  void Opened(HWND dialog);
  void Closing(HWND dialog);
  void ShowColorChooser(HWND box, COLORREF initial, const std::array<COLORREF, 16>& custom,
                        std::function<void(const Backend::ColorChoice&)> done);
  // True when `hwnd` is a dialog shown here, one of its controls or a chooser's window: the
  // widgets follow it and nothing else in the backend needs to.
  bool Changed(HWND hwnd);
  void Destroyed(HWND hwnd);

  // The program window's icon on the desktop: a dialog is transient for it, and it stands
  // in for the dialogs while a window manager has them minimised.
  struct Icons {
    std::function<QWindow*(HWND window)> find;
    std::function<void(HWND window, bool show)> standIn;
  };
  void SetIcons(Icons icons);
  // Brings back the dialogs a window manager minimised; false when none is.
  bool RestoreMinimised();
  // Brings every dialog up to the front, the innermost with the keyboard, minimised ones
  // back; false when none is up.
  bool BringForward();
  // The window system minimised the dialog without Qt hearing of it (a compositor's own button
  // under Wayland, whose protocol tells no client that it is minimised).
  void Minimised(HWND dialog);

  struct State;

 private:
  void ActivateOwner(HWND owner);

  std::unique_ptr<State> s_;
};

}  // namespace win::qt
