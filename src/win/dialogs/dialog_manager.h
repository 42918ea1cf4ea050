// What the dialog manager's own files share: its state (the dialogs open, the focus), the
// two window procedures, and the small services every part of it uses. Not seen outside the
// dialog manager (dialog*.cpp, color_chooser.cpp).
#pragma once

#include "win/backend.h"
#include "win/dialogs/dialog_internal.h"

#include <cstdint>
#include <vector>

namespace win::dialogs {

inline constexpr const char* kDialogClass = "#32770";

struct ManagerState {
  std::vector<HWND> open;
  HWND focus;
};
ManagerState& Manager();

// Dialog units to pixels.
inline int ToPixelsX(int units) { return units * DialogBaseUnitX / 4; }
inline int ToPixelsY(int units) { return units * DialogBaseUnitY / 8; }

// Win16 index parameters are signed words: (WPARAM)-1 means "none".
inline int IndexParam(WPARAM wParam) { return static_cast<int>(static_cast<std::intptr_t>(wParam)); }

// The backend's mirror of a dialog or control follows a change of its model.
inline void Changed(HWND hwnd) {
  if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
}

// Controls (dialog_controls.cpp).
const char* ClassName(ControlClass kind);
void EnsureClasses();
LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool IsPushButton(const ControlModel& c);
bool IsCheckBox(const ControlModel& c);
// The control tells its dialog (WM_COMMAND with the notification code).
void Notify(HWND control, WORD code);
LRESULT SetSelection(HWND hwnd, ControlModel& c, WPARAM wParam);

// The dialog window's own procedure, around the program's (dialog.cpp).
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The keyboard interface (dialog_input.cpp).
HWND FirstTabStop(const DialogModel& d);
// The command a push button sends, as its press sends it; a beep for a disabled one.
void PressCommand(HWND dialog, int id);

}  // namespace win::dialogs
