// The program's icon in the desktop's system tray, the same on every backend: what the
// program asked to show (Shell_NotifyIcon), the tray's own menu (Restore, Start at login,
// Close) with the state of each item, and what the user's hand on it does. A backend shows
// the icon and the menu and reports the hand through TrayOpen and TrayChosen.
#pragma once

#include "win/types.h"

#include <functional>
#include <vector>

namespace win {

enum class TrayCommand { Restore, StartAtLogin, Close };

struct TrayMenuItem {
  TrayCommand command;
  const char* text;  // the program's own (Japanese) text, translated where it is shown
  bool checkable;
  bool checked;
  bool enabled;
};

// The menu as it stands now: Start at login is checked while the autostart entry is there;
// Close is for the icon's window only while its icon shows (while a dialog is up the dialog
// is the user's way out).
std::vector<TrayMenuItem> TrayMenu(HWND window);

// What the desktop's dialogs can do for an open: bring back or forward the dialogs that are
// up (a window manager may have minimised them); false when none is up.
using BringDialogsForward = std::function<bool()>;

// A double click on the tray icon, or its menu's Restore: the dialogs that are up come
// forward, else the window opens as a double click on its desktop icon opens it.
void TrayOpen(HWND window, const BringDialogsForward& bringForward);
// A choice from the tray's menu.
void TrayChosen(HWND window, TrayCommand command, const BringDialogsForward& bringForward);

// The layer's reset: no tray icon shown.
void ResetTray();

}  // namespace win
