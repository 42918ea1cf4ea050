// The program's icon in the desktop's system tray, through Qt's QSystemTrayIcon (the
// StatusNotifierItem of KDE, Xfce, LXQt and waybar where a watcher runs, else the XEmbed tray
// of i3bar, trayer and stalonetray); the shared model (win/icon/tray.h) decides what it offers.
#pragma once

#include "win/backend.h"
#include "win/icon/tray.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace win::qt {

class QtTray {
 public:
  explicit QtTray(BringDialogsForward bringForward);
  ~QtTray();
  QtTray(const QtTray&) = delete;
  QtTray& operator=(const QtTray&) = delete;

  // Shows or updates the icon; false where the desktop has no tray now.
  bool Show(const Backend::TrayIcon& tray);
  void Hide();
  HWND Window() const { return window_; }

 private:
  void Activated(int reason);
  void FillMenu();
  void PopUpMenu();

  BringDialogsForward bringForward_;
  HWND window_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QTimer> click_;  // a click with no second one within the double-click time
};

}  // namespace win::qt
