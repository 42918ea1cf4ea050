// The dialog manager's model, for the backends and the headless user: what a shown dialog
// and each control hold, the colours its procedure chose, and the user's input as the
// controls take it. Not part of the program's interface.
// Invariant: a dialog's model lives exactly as long as its window; every state change a user
// can cause goes through the functions below, so the procedure hears what a user would cause.
#pragma once

#include "win/dialogs/dialog.h"
#include "win/drawing/objects.h"

#include <string>
#include <vector>

namespace win {

struct ControlModel {
  ControlClass kind = ControlClass::Static;
  DWORD style = 0;
  RECT rect;  // pixels, in the dialog's client area
  std::vector<std::string> items;  // list and combo boxes, in the order added
  int selection = -1;
  UINT check = BST_UNCHECKED;
  HICON icon;  // an SS_ICON static's picture, owned here
  // What the dialog procedure chose at the last paint (WM_CTLCOLOR).
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF backColor = RGB(255, 255, 255);
  COLORREF brushColor = RGB(255, 255, 255);
  bool hasBrush = false;
};

struct DialogModel {
  const DialogTemplate* source = nullptr;
  DLGPROC proc = nullptr;
  HWND owner;
  bool ownerWasEnabled = false;
  bool ended = false;
  int result = 0;
  HWND focus;
  std::vector<HWND> controls;  // template order
  COLORREF background = RGB(255, 255, 255);  // what WM_ERASEBKGND painted at the last paint
};

// The table SetProgramResources was given, or nullptr.
const ProgramResources* CurrentProgramResources();

// Where the layer's dialogs go, decided here for every backend. A template's dialog lies at the
// template's place relative to the owner's client area (an owner that shows none: the
// screen), with the frame its style gives around it; a box without a template (message
// boxes, the colour chooser) in the middle of the screen. Either is then moved, as Windows
// moves a dialog, so that it does not stick out of the screen.
RECT DialogWindowRect(const DialogTemplate& t, HWND owner);
RECT CentredOnScreen(int width, int height);
RECT KeepOnScreen(RECT rc);

DialogModel* FindDialog(HWND dialog);
ControlModel* FindControl(HWND control);
// The dialogs now up, the innermost (the one that takes input) last.
const std::vector<HWND>& OpenDialogs();
WORD CtlColorKind(ControlClass kind);

// Asks the procedure for its background and control colours again (a backend repainting).
void PaintDialog(HWND dialog);

// The user's input, as the controls take it. Each clicks or types where a user would: the
// focus moves first (telling the controls that lose and gain it), then the control changes,
// then the dialog procedure hears the notification.
void UserClickButton(HWND control);
void UserSelectItem(HWND control, int index);       // a list line or a combo item
void UserDoubleClickItem(HWND control, int index);  // a list line
void UserReplaceText(HWND control, const std::string& text);  // an edit field
// Tab (backwards with shift), Enter, Escape, Space, as the dialog's keyboard interface takes them.
void UserKey(HWND dialog, UINT key, bool shift = false);
// A click put the keyboard on a control (the window system moved its focus first).
void UserFocus(HWND control);
// The system menu's Close.
void UserClose(HWND dialog);

// The layer's lifetime: the message box's window class when a backend is installed, and the
// dialog manager's state dropped by the layer's reset.
void RegisterMessageBoxClass();
void ResetDialogs();

}  // namespace win
