// The input focus: which control of the innermost dialog takes the keys, and the
// notifications the controls that lose and gain it send.
#include "win/dialogs/dialog_manager.h"

namespace win {

namespace {

// The notification a control sends when it loses or gains the focus; 0xFFFF for none (buttons
// and statics tell nothing, as Windows 3.1 buttons did not).
WORD FocusNotification(const ControlModel& c, bool gained) {
  switch (c.kind) {
    case ControlClass::Edit: return gained ? EN_SETFOCUS : EN_KILLFOCUS;
    case ControlClass::ListBox:
      if (!(c.style & LBS_NOTIFY)) return 0xFFFF;
      return gained ? LBN_SETFOCUS : LBN_KILLFOCUS;
    case ControlClass::ComboBox: return gained ? CBN_SETFOCUS : CBN_KILLFOCUS;
    default: return 0xFFFF;
  }
}

}  // namespace

}  // namespace win

using namespace win;
using namespace win::dialogs;

HWND GetFocus() {
  HWND f = Manager().focus;
  return FindWindow(f) ? f : HWND();
}

HWND SetFocus(HWND hwnd) {
  ManagerState& m = Manager();
  HWND old = GetFocus();
  if (old == hwnd) return old;
  if (hwnd && (!FindWindow(hwnd) || !IsWindowEnabled(hwnd))) return HWND();
  m.focus = hwnd;
  if (ControlModel* c = FindControl(old)) {
    WORD code = FocusNotification(*c, false);
    if (code != 0xFFFF) Notify(old, code);
  }
  if (ControlModel* c = FindControl(hwnd); c && GetFocus() == hwnd) {
    if (WindowObject* w = FindWindow(hwnd))
      if (DialogModel* d = FindDialog(w->parent)) d->focus = hwnd;
    WORD code = FocusNotification(*c, true);
    if (code != 0xFFFF) Notify(hwnd, code);
  }
  return old;
}
