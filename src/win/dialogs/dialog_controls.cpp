// The dialog's controls as child windows: their classes (Button, Edit, Static, ListBox,
// ComboBox) and the window procedure that keeps each one's model, as the control messages
// (BM_, LB_, CB_) ask.
#include "win/dialogs/dialog_manager.h"

#include <algorithm>
#include <cstring>

namespace win {

using namespace dialogs;

namespace {

void AddItem(ControlModel& c, const char* text, bool sorted) {
  std::string item = text ? text : "";
  // The sorted search needs items already in order. It compares bytes, so "B" comes before "a",
  // and an equal text goes after those already there.
  auto at = sorted ? std::upper_bound(c.items.begin(), c.items.end(), item) : c.items.end();
  c.items.insert(at, item);
}

LRESULT AddItemResult(ControlModel& c, const char* text, bool sorted) {
  AddItem(c, text, sorted);
  std::string item = text ? text : "";
  if (!sorted) return static_cast<LRESULT>(c.items.size() - 1);
  // The search is repeated because AddItem does not report where it inserted. It lands just past
  // the last equal text, which is the new one: adding "b" to a, b, c stores it at 2, the search
  // gives 3, and 3 - 1 = 2 is returned.
  auto at = std::upper_bound(c.items.begin(), c.items.end(), item);
  return static_cast<LRESULT>(at - c.items.begin() - 1);
}

LRESULT CopyItem(const ControlModel& c, WPARAM wParam, LPARAM lParam) {
  int index = IndexParam(wParam);
  // The -1 serves as both LB_ERR and CB_ERR.
  if (index < 0 || index >= static_cast<int>(c.items.size()) || !lParam) return -1;
  const std::string& item = c.items[index];
  // The message carries no buffer size, so the caller must have room for the text and its NUL. The
  // length returned leaves the NUL out.
  std::memcpy(reinterpret_cast<char*>(lParam), item.c_str(), item.size() + 1);
  return static_cast<LRESULT>(item.size());
}

}  // namespace

namespace dialogs {

const char* ClassName(ControlClass kind) {
  switch (kind) {
    case ControlClass::Button: return "Button";
    case ControlClass::Edit: return "Edit";
    case ControlClass::Static: return "Static";
    case ControlClass::ListBox: return "ListBox";
    case ControlClass::ComboBox: return "ComboBox";
  }
  return "Static";
}

void EnsureClasses() {
  for (ControlClass kind : {ControlClass::Button, ControlClass::Edit, ControlClass::Static,
                            ControlClass::ListBox, ControlClass::ComboBox}) {
    WNDCLASS wc;
    // The five classes share one procedure because FindControl recognises a control by it.
    wc.lpfnWndProc = ControlWindowProc;
    wc.lpszClassName = ClassName(kind);
    RegisterClass(&wc);  // already there after the first dialog
  }
}

// The kind must be tested as well as the style, since the low bits mean other things elsewhere:
// ES_CENTER has the same value as BS_DEFPUSHBUTTON.
bool IsPushButton(const ControlModel& c) {
  DWORD type = c.style & BS_TYPEMASK;
  return c.kind == ControlClass::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool IsCheckBox(const ControlModel& c) {
  DWORD type = c.style & BS_TYPEMASK;
  return c.kind == ControlClass::Button && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX);
}

// The parent's procedure runs before this returns and may change or destroy windows, so a caller
// that goes on afterwards has to look its control up again.
void Notify(HWND control, WORD code) {
  WindowObject* w = FindWindow(control);
  if (!w) return;
  SendMessage(w->parent, WM_COMMAND, static_cast<WPARAM>(w->id), MakeControlLParam(control, code));
}

// An index out of range, -1 included, clears the selection and returns -1. No notification is sent
// from here; UserSelectItem adds it when the choice is the user's.
LRESULT SetSelection(HWND hwnd, ControlModel& c, WPARAM wParam) {
  int index = IndexParam(wParam);
  bool valid = index >= 0 && index < static_cast<int>(c.items.size());
  c.selection = valid ? index : -1;
  // A combo box's window title mirrors the selected item's text and is empty when nothing is
  // selected.
  if (c.kind == ControlClass::ComboBox)
    if (WindowObject* w = FindWindow(hwnd)) w->title = valid ? c.items[index] : "";
  Changed(hwnd);
  return valid ? index : -1;
}

LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlModel* c = FindControl(hwnd);
  // AddControl attaches the model only after CreateWindow has returned, so a window without one
  // gets the default handling.
  if (!c) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK: c->check = static_cast<UINT>(wParam); Changed(hwnd); return 0;
    case LB_ADDSTRING:
    case CB_ADDSTRING: {
      // Each message is paired with its own sort bit. CBS_DROPDOWNLIST (0x3) contains the bit of
      // LBS_SORT (0x2), so testing that bit for a combo box would sort every drop-down list.
      bool sorted = (message == LB_ADDSTRING && (c->style & LBS_SORT)) ||
                    (message == CB_ADDSTRING && (c->style & CBS_SORT));
      LRESULT index = AddItemResult(*c, reinterpret_cast<const char*>(lParam), sorted);
      Changed(hwnd);
      return index;
    }
    case LB_RESETCONTENT:
    case CB_RESETCONTENT: c->items.clear(); c->selection = -1; Changed(hwnd); return 0;
    case LB_SETCURSEL:
    case CB_SETCURSEL: return SetSelection(hwnd, *c, wParam);
    case LB_GETCURSEL:
    case CB_GETCURSEL: return c->selection;
    case LB_GETCOUNT:
    case CB_GETCOUNT: return static_cast<LRESULT>(c->items.size());
    case LB_GETTEXT:
    case CB_GETLBTEXT: return CopyItem(*c, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace dialogs

ControlModel* FindControl(HWND control) {
  WindowObject* w = FindWindow(control);
  // The procedure is checked before the cast because a dialog window keeps a DialogModel in the
  // same extra field.
  return w && w->proc == ControlWindowProc ? static_cast<ControlModel*>(w->extra) : nullptr;
}

WORD CtlColorKind(ControlClass kind) {
  switch (kind) {
    case ControlClass::Edit: return CTLCOLOR_EDIT;
    case ControlClass::ListBox: return CTLCOLOR_LISTBOX;
    case ControlClass::Button: return CTLCOLOR_BTN;
    case ControlClass::ComboBox: return CTLCOLOR_EDIT;  // its selection field
    case ControlClass::Static: return CTLCOLOR_STATIC;
  }
  return CTLCOLOR_STATIC;
}

}  // namespace win
