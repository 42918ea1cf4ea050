// The headless user's hands: each call finds its control in the innermost dialog and hands
// the input to the dialog manager, which moves the focus and notifies as a real click does.
#include "win/headless/user.h"

#include "win/dialogs/dialog_internal.h"

namespace win::user {

namespace {

// Calls that name a control look it up anew by id in the dialog ActiveDialog picks, and those that
// act on it first test that it can take the input. The queries at the end read its state without
// changing it. No pointer or handle is kept between calls, so dialogs may open and close from one
// to the next. With no dialog up, Control gives an empty handle.
HWND Control(int id) {
  HWND dialog = ActiveDialog();
  return dialog ? GetDlgItem(dialog, id) : HWND();
}

bool TakesInput(HWND control) { return control && IsWindowEnabled(control) && IsWindowVisible(control); }

// The text must match exactly, and the first of several equal lines wins; the later ones are
// reached through SelectIndex.
int IndexOf(HWND control, const std::string& text) {
  ControlModel* c = FindControl(control);
  if (!c) return -1;
  for (std::size_t i = 0; i < c->items.size(); ++i)
    if (c->items[i] == text) return static_cast<int>(i);
  return -1;
}

bool Key(UINT key, bool shift = false) {
  HWND dialog = ActiveDialog();
  if (!dialog) return false;
  // True means that the key was handed over, not that it had an effect.
  UserKey(dialog, key, shift);
  return true;
}

}  // namespace

HWND ActiveDialog() {
  const std::vector<HWND>& open = OpenDialogs();
  // An ended dialog is on its way out: the user's next input reaches the one under it.
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (DialogModel* d = FindDialog(*it); d && !d->ended && IsWindowVisible(*it)) return *it;
  return HWND();
}

int OpenDialogCount() { return static_cast<int>(OpenDialogs().size()); }

bool Click(int id) {
  HWND c = Control(id);
  ControlModel* m = FindControl(c);
  if (!m || m->kind != ControlClass::Button || !TakesInput(c)) return false;
  UserClickButton(c);
  return true;
}

bool SelectIndex(int id, int index) {
  HWND c = Control(id);
  ControlModel* m = FindControl(c);
  if (!m || !TakesInput(c) || index < 0 || index >= static_cast<int>(m->items.size())) return false;
  UserSelectItem(c, index);
  return true;
}

// A text not found gives -1, which SelectIndex turns down.
bool Select(int id, const std::string& text) { return SelectIndex(id, IndexOf(Control(id), text)); }

bool DoubleClick(int id, const std::string& text) {
  HWND c = Control(id);
  ControlModel* m = FindControl(c);
  int index = IndexOf(c, text);
  if (!m || m->kind != ControlClass::ListBox || !TakesInput(c) || index < 0) return false;
  UserDoubleClickItem(c, index);
  return true;
}

bool Type(int id, const std::string& text) {
  HWND c = Control(id);
  ControlModel* m = FindControl(c);
  if (!m || m->kind != ControlClass::Edit || !TakesInput(c) || (m->style & ES_READONLY)) return false;
  UserReplaceText(c, text);
  return true;
}

bool Tab(bool shift) { return Key(VK_TAB, shift); }
bool Enter() { return Key(VK_RETURN); }
bool Escape() { return Key(VK_ESCAPE); }
bool Space() { return Key(VK_SPACE); }

bool CloseBox() {
  HWND dialog = ActiveDialog();
  WindowObject* w = FindWindow(dialog);
  if (!w || !(w->style & WS_SYSMENU)) return false;
  UserClose(dialog);
  return true;
}

int FocusedId() {
  HWND f = GetFocus();
  WindowObject* w = FindWindow(f);
  // Focus outside the active dialog, as in one lying under it, counts as none.
  return w && w->parent == ActiveDialog() ? w->id : 0;
}

std::string TextOf(int id) {
  WindowObject* w = FindWindow(Control(id));
  return w ? w->title : "";
}

std::vector<std::string> LinesOf(int id) {
  ControlModel* m = FindControl(Control(id));
  // A copy, so the lines may be kept after the dialog closes.
  return m ? m->items : std::vector<std::string>{};
}

int SelectionOf(int id) {
  ControlModel* m = FindControl(Control(id));
  return m ? m->selection : -1;
}

bool IsChecked(int id) {
  ControlModel* m = FindControl(Control(id));
  // The third state of a three-state box counts as not checked.
  return m && m->check == BST_CHECKED;
}

// False for a hidden or missing control too, not just a disabled one.
bool IsEnabled(int id) { return TakesInput(Control(id)); }

}  // namespace win::user
