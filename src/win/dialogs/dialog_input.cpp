// The user's input to a dialog, as its controls take it (a click, a choice, typing, the
// system menu's Close), and its keyboard interface: Tab, Enter, Escape and Space.
#include "win/dialogs/dialog_manager.h"

#include <algorithm>

namespace win {

using namespace dialogs;

namespace {

bool TakesInput(HWND hwnd) { return IsWindowEnabled(hwnd) && IsWindowVisible(hwnd); }

// A control the focus can reach by Tab: its own flags, since before the dialog is shown
// none of its controls counts as visible on the screen.
bool IsTabStop(HWND control) {
  WindowObject* w = FindWindow(control);
  return w && (w->style & WS_TABSTOP) && w->visible && w->enabled;
}

HWND NextTabStop(const DialogModel& d, HWND from, bool backwards) {
  const auto& v = d.controls;
  int n = static_cast<int>(v.size());
  if (n == 0) return HWND();
  auto it = std::find(v.begin(), v.end(), from);
  // An unknown starting control is placed so that the first step lands on an end of the list. With
  // four controls, forwards starts at 3 and tries 0; backwards starts at 0 and tries 3.
  int start = it == v.end() ? (backwards ? 0 : n - 1) : static_cast<int>(it - v.begin());
  // The last step comes back to the start, so a lone tab stop finds itself.
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n: (-1 % 4 + 4) % 4 =
    // 3.
    int i = ((start + (backwards ? -step : step)) % n + n) % n;
    if (IsTabStop(v[i])) return v[i];
  }
  return HWND();
}

// The id Enter presses: the default push button's, else IDOK.
int DefaultId(const DialogModel& d) {
  // With several default buttons, the first in template order wins.
  for (HWND c : d.controls) {
    ControlModel* m = FindControl(c);
    if (m && m->kind == ControlClass::Button && (m->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return FindWindow(c)->id;
  }
  return IDOK;
}

}  // namespace

namespace dialogs {

// ModalDialog::Run asks this before the dialog is shown; an empty handle means it sets no initial
// focus.
HWND FirstTabStop(const DialogModel& d) {
  for (HWND c : d.controls)
    if (IsTabStop(c)) return c;
  return HWND();
}

// A disabled button blocks the command with a beep, but a missing one does not: Escape still sends
// IDCANCEL to a dialog that has no Cancel button, with an empty handle in lParam.
void PressCommand(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MakeControlLParam(button, BN_CLICKED));
}

}  // namespace dialogs

void UserClickButton(HWND control) {
  ControlModel* c = FindControl(control);
  if (!c || c->kind != ControlClass::Button || !TakesInput(control)) return;
  SetFocus(control);
  // A plain BS_CHECKBOX is left for the program to change. The automatic kind flips before
  // BN_CLICKED is sent, so the handler reads the new state.
  if ((c->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    Changed(control);
  }
  Notify(control, BN_CLICKED);
}

void UserSelectItem(HWND control, int index) {
  ControlModel* c = FindControl(control);
  if (!c || !TakesInput(control)) return;
  if (c->kind != ControlClass::ListBox && c->kind != ControlClass::ComboBox) return;
  // Refused here because SetSelection would take a bad index as a request to clear the selection.
  if (index < 0 || index >= static_cast<int>(c->items.size())) return;
  SetFocus(control);
  // SetFocus can run the dialog procedure through the focus notifications, and that may destroy
  // the control.
  if (!(c = FindControl(control))) return;
  SetSelection(control, *c, static_cast<WPARAM>(index));
  if (c->kind == ControlClass::ComboBox) Notify(control, CBN_SELCHANGE);
  else if (c->style & LBS_NOTIFY) Notify(control, LBN_SELCHANGE);
}

void UserDoubleClickItem(HWND control, int index) {
  ControlModel* c = FindControl(control);
  if (!c || c->kind != ControlClass::ListBox) return;
  UserSelectItem(control, index);
  c = FindControl(control);
  // The selection is compared again because the LBN_SELCHANGE handler may have emptied the list or
  // moved the selection.
  if (c && (c->style & LBS_NOTIFY) && c->selection == index) Notify(control, LBN_DBLCLK);
}

void UserReplaceText(HWND control, const std::string& text) {
  ControlModel* c = FindControl(control);
  if (!c || c->kind != ControlClass::Edit || !TakesInput(control) || (c->style & ES_READONLY)) return;
  SetFocus(control);
  // The focus notifications may have destroyed the edit field.
  if (!FindWindow(control)) return;
  FindWindow(control)->title = text;
  Changed(control);
  Notify(control, EN_CHANGE);
}

void UserKey(HWND dialog, UINT key, bool shift) {
  DialogModel* d = FindDialog(dialog);
  if (!d) return;
  HWND focus = GetFocus();
  // Only a direct child of this dialog counts as focused; otherwise Tab starts from an end of the
  // list and Enter goes to the default button.
  ControlModel* focused = FindWindow(focus) && FindWindow(focus)->parent == dialog ? FindControl(focus) : nullptr;
  switch (key) {
    case VK_TAB:
      if (HWND next = NextTabStop(*d, focused ? focus : HWND(), shift)) SetFocus(next);
      return;
    case VK_RETURN:
      // A focused push button takes Enter even when another is the default; on a check box Enter
      // still presses the default.
      if (focused && IsPushButton(*focused)) UserClickButton(focus);
      else PressCommand(dialog, DefaultId(*d));
      return;
    case VK_ESCAPE:
      PressCommand(dialog, IDCANCEL);
      return;
    case VK_SPACE:
      if (focused && (IsPushButton(*focused) || IsCheckBox(*focused))) UserClickButton(focus);
      return;
    default:
      return;
  }
}

void UserFocus(HWND control) {
  if (FindControl(control)) SetFocus(control);
}

void UserClose(HWND dialog) {
  WindowObject* w = FindWindow(dialog);
  // Without WS_SYSMENU there is no Close to choose. A WM_CLOSE the dialog procedure leaves
  // unhandled becomes IDCANCEL in DialogWindowProc.
  if (FindDialog(dialog) && w && (w->style & WS_SYSMENU)) SendMessage(dialog, WM_CLOSE, 0, 0);
}

}  // namespace win
