// Modal dialogs from templates, their controls and the colour chooser: the Windows calls the
// program makes, with their meanings. A template is plain data; DialogBox turns it into a
// visible top-level window with one child window per item, in template order.
#pragma once

#include "win/types.h"

// Dialog templates as data. Positions and sizes are in dialog units: a horizontal unit is a
// quarter of the system font's average character width, a vertical one an eighth of its height.
enum class ControlClass { Button, Edit, Static, ListBox, ComboBox };

struct DialogItemTemplate {
  ControlClass Kind;
  int Id;
  const char* Text;  // for an SS_ICON static, the icon resource's name
  short X, Y, Width, Height;
  DWORD Style;  // WS_ and the class's own styles; WS_CHILD | WS_VISIBLE is implied
};

struct DialogTemplate {
  const char* Caption;
  short X, Y, Width, Height;  // the client area, relative to the owner's client area
  DWORD Style;
  const DialogItemTemplate* Items;
  int ItemCount;
};

// The window system's font: 8 x 16 pixels per character, so a dialog unit is 2 x 2 pixels.
inline constexpr int DialogBaseUnitX = 8;
inline constexpr int DialogBaseUnitY = 16;

// Dialog styles.
inline constexpr DWORD DS_MODALFRAME = 0x80;

// Button styles and states, notification.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;

// Static styles.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_BLACKFRAME = 0x7;
inline constexpr DWORD SS_TYPEMASK = 0xF;

// Edit styles and notifications.
inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_CENTER = 0x1;
inline constexpr DWORD ES_RIGHT = 0x2;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_READONLY = 0x800;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;

// List boxes.
inline constexpr DWORD LBS_NOTIFY = 0x1;
inline constexpr DWORD LBS_SORT = 0x2;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

// Combo boxes.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr DWORD CBS_SORT = 0x100;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;

// Keys the dialog manager acts on.
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// The dialog's result as given to EndDialog; -1 when the dialog could not be made or its loop
// had to give up (the program is quitting).
int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
// Copies at most size - 1 characters and a NUL; the number copied.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetFocus();
// The control that had the focus; focus changes tell both controls' parents (EN_KILLFOCUS).
HWND SetFocus(HWND hwnd);

// Handles carried in message parameters. Win16 put a control's window in the low word of
// lParam and the notification (or the WM_CTLCOLOR kind) in the high word; our handles are
// wider than a word, so the rest of the handle rides above the high word and HIWORD(lParam)
// still gives the notification.
inline LPARAM MakeControlLParam(HWND control, WORD code) {
  std::uint64_t h = control.value;
  return static_cast<LPARAM>((h & 0xFFFF) | (std::uint64_t(code) << 16) | ((h >> 16) << 32));
}
inline HWND ControlFromLParam(LPARAM lParam) {
  std::uint64_t v = static_cast<std::uint64_t>(lParam);
  return HWND(Handle(static_cast<std::uint32_t>((v & 0xFFFF) | ((v >> 32) << 16))));
}
// The device context that WM_ERASEBKGND and WM_CTLCOLOR carry in wParam.
inline HDC DcFromWParam(WPARAM wParam) { return HDC(Handle(static_cast<std::uint32_t>(wParam))); }
inline WPARAM DcAsWParam(HDC dc) { return dc.value; }
// A dialog procedure answers WM_CTLCOLOR with a brush in its BOOL result.
inline BOOL BrushAsResult(HBRUSH brush) { return static_cast<BOOL>(brush.value); }
inline HBRUSH BrushFromResult(BOOL result) { return HBRUSH(Handle(static_cast<std::uint32_t>(result))); }

// The colour chooser. It runs a modal loop that keeps dispatching timers; the custom colours
// the user changed are written back whether a colour was chosen or not.
inline constexpr DWORD CC_RGBINIT = 0x1;

struct CHOOSECOLOR {
  DWORD lStructSize = 0;  // sizeof(CHOOSECOLOR)
  HWND hwndOwner;
  HINSTANCE hInstance;
  COLORREF rgbResult = 0;
  COLORREF* lpCustColors = nullptr;  // 16 colours
  DWORD Flags = 0;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};

// Nonzero when the user chose a colour (then in rgbResult).
BOOL ChooseColor(CHOOSECOLOR* cc);
