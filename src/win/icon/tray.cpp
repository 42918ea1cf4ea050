// The tray icon's shared part: Shell_NotifyIcon's bookkeeping and the answers to the hand.
#include "win/icon/tray.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/win.h"
#include "win/windows/window_internal.h"

#include <cstring>
#include <optional>

namespace win {

namespace {

// The one tray icon: the program has one window that asks for one.
std::optional<Backend::TrayIcon> shown;

// Looked up afresh at each call, so a handle whose window has gone counts as no icon, as does a
// minimised window that is hidden.
bool IconShows(HWND window) {
  WindowObject* w = FindWindow(window);
  return w && w->visible && w->minimized;
}

// A tip that fills szTip may have no terminator; the bounded length keeps the copy inside the
// array.
std::string Tip(const NOTIFYICONDATA& data) { return std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip)); }

}  // namespace

std::vector<TrayMenuItem> TrayMenu(HWND window) {
  // The three flags are checkable, checked and enabled, in that order.
  return {
      {TrayCommand::Restore, "元に戻す(&R)", false, false, true},
      {TrayCommand::StartAtLogin, "ログイン時に起動(&S)", true, StartsAtLogin() != FALSE, true},
      {TrayCommand::Close, "閉じる(&C)", false, false, IconShows(window)},
  };
}

void TrayOpen(HWND window, const BringDialogsForward& bringForward) {
  // An empty function is skipped, since calling one would throw.
  if (bringForward && bringForward()) return;
  if (IconShows(window)) events::IconOpened(window);
}

void TrayChosen(HWND window, TrayCommand command, const BringDialogsForward& bringForward) {
  switch (command) {
    case TrayCommand::Restore: TrayOpen(window, bringForward); return;
    case TrayCommand::StartAtLogin: SetStartAtLogin(!StartsAtLogin()); return;
    case TrayCommand::Close:
      // Asked again here, because the window may have changed since the menu was built with Close
      // enabled.
      if (IconShows(window)) events::CloseAsked(window);
      return;
  }
}

void ResetTray() { shown.reset(); }

}  // namespace win

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data) {
  using win::shown;
  // Holds for NIM_DELETE too: the icon has to be removed while its window still exists.
  if (!data || !IsWindow(data->hWnd)) return FALSE;
  switch (message) {
    case NIM_ADD: {
      if (shown) return FALSE;
      win::Backend::TrayIcon tray{data->hWnd, (data->uFlags & NIF_ICON) ? data->hIcon : HICON(),
                                  (data->uFlags & NIF_TIP) ? win::Tip(*data) : std::string()};
      // Recorded only once the backend has accepted it, so after a refusal NIM_ADD can be tried
      // again.
      if (!win::CurrentBackend().ShowTrayIcon(tray)) return FALSE;
      shown = tray;
      return TRUE;
    }
    case NIM_MODIFY: {
      if (!shown || shown->window != data->hWnd) return FALSE;
      // Works on a copy: with NIF_TIP alone the old icon is kept, and a refusal leaves the record
      // as it was.
      win::Backend::TrayIcon tray = *shown;
      if (data->uFlags & NIF_ICON) tray.icon = data->hIcon;
      if (data->uFlags & NIF_TIP) tray.tip = win::Tip(*data);
      if (!win::CurrentBackend().ShowTrayIcon(tray)) return FALSE;
      shown = tray;
      return TRUE;
    }
    case NIM_DELETE:
      if (!shown || shown->window != data->hWnd) return FALSE;
      win::CurrentBackend().HideTrayIcon(data->hWnd);
      shown.reset();
      return TRUE;
    default: return FALSE;
  }
}
