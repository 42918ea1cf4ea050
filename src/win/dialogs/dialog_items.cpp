// The dialog item calls: a dialog's controls by id, their texts, checks and messages.
#include "win/dialogs/dialog_manager.h"

using namespace win;
using namespace win::dialogs;

// Searches direct children only, in list order: the first of duplicate ids wins, and a control
// nested deeper is not found.
HWND GetDlgItem(HWND dialog, int id) {
  WindowObject* w = FindWindow(dialog);
  if (!w) return HWND();
  for (HWND c : w->children)
    if (WindowObject* cw = FindWindow(c); cw && cw->id == id) return c;
  return HWND();
}

// A top-level window gives 0 even if its id is set, so 0 can also mean an unknown handle or a
// child whose id is 0.
int GetDlgCtrlID(HWND control) {
  WindowObject* w = FindWindow(control);
  return w && w->child ? w->id : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  return SetWindowText(GetDlgItem(dialog, id), text);
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  // The reply is dropped: TRUE means only that the control exists.
  SendMessage(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  // A missing control is not caught here; its null handle goes on to SendMessage, whose reply
  // becomes the answer.
  return static_cast<UINT>(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}
