// The main dialog and the About box. The main dialog lists "（なし）" and the patterns (list
// index = pattern number), starts the chosen one through the scheduler, and offers the
// running pattern's options; nothing of it outlives the dialog.
#include "shell/maindlg.h"

#include "resources/dialogs.h"
#include "resources/texts.h"
#include "shell/mainwnd.h"
#include "shell/patterns.h"

namespace {

BOOL PaintGreyBackground(HWND dialog, HDC dc) {
  RECT rc;
  GetClientRect(dialog, &rc);
  FillRect(dc, &rc, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
  return TRUE;
}

// The control kind's text background and brush, when it is the kind that gets them.
BOOL GreyField(HDC dc, WORD kind, WORD fieldKind) {
  if (kind != fieldKind) return FALSE;
  SetBkColor(dc, DialogFieldBackground);
  return BrushAsResult(HBRUSH(GetStockObject(LTGRAY_BRUSH)));
}

bool HasOption(int number) {
  return number >= 1 && number <= PatternCount && ActivePatterns[number - 1].Option != nullptr;
}

int SelectedLine(HWND dialog) {
  return static_cast<int>(SendDlgItemMessage(dialog, IdPatternList, LB_GETCURSEL, 0, 0));
}

BOOL OnInitDialog(HWND dialog) {
  SendDlgItemMessage(dialog, IdPatternList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextNoPattern));
  for (const PatternEntry* row = ActivePatterns; row->Name[0] != '\0'; ++row)
    SendDlgItemMessage(dialog, IdPatternList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row->Name));
  SendDlgItemMessage(dialog, IdPatternList, LB_SETCURSEL, static_cast<WPARAM>(CurrentPattern), 0);
  EnableWindow(GetDlgItem(dialog, IdOptionButton), CurrentPattern != 0 && HasOption(CurrentPattern));
  return TRUE;
}

// OK, and a double click in the list.
void OnOK(HWND dialog) {
  int selected = SelectedLine(dialog);
  if (selected == LB_ERR) {
    MessageBeep(0);
    return;
  }
  if (selected == CurrentPattern) {
    EndDialog(dialog, 0);
    return;
  }
  SelectPattern(0);
  if (SelectPattern(ToShort(selected)))
    EndDialog(dialog, 1);
  else
    MessageBeep(0);
}

// The Option button works only for the pattern that is running.
BOOL OnPatternList(HWND dialog, WORD notification) {
  switch (notification) {
    case LBN_SELCHANGE: {
      int selected = SelectedLine(dialog);
      if (selected == LB_ERR) return TRUE;
      EnableWindow(GetDlgItem(dialog, IdOptionButton),
                   selected != 0 && HasOption(selected) && selected == CurrentPattern);
      return TRUE;
    }
    case LBN_DBLCLK: SendMessage(dialog, WM_COMMAND, IDOK, 0); return TRUE;
    default: return FALSE;
  }
}

BOOL OnOption(HWND dialog) {
  int selected = SelectedLine(dialog);
  if (selected != LB_ERR && selected != 0 && HasOption(selected)) ActivePatterns[selected - 1].Option(dialog);
  return TRUE;
}

void OnExit(HWND dialog) {
  EndDialog(dialog, 0);
  SendMessage(MainWindow, WM_CLOSE, 0, 0);
}

BOOL OnCommand(HWND dialog, WPARAM id, LPARAM lParam) {
  switch (id) {
    case IDOK: OnOK(dialog); return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
    case IdPatternList: return OnPatternList(dialog, HIWORD(lParam));
    case IdAboutButton: DialogBox(Instance, "DlgAbout", dialog, FNABOUT); return TRUE;
    case IdExitButton: OnExit(dialog); return TRUE;
    case IdOptionButton: return OnOption(dialog);
    default: return FALSE;
  }
}

BOOL OnInitAbout(HWND dialog) {
  SetDlgItemText(dialog, IdAboutName, TextAboutName);
  SetDlgItemText(dialog, IdAboutVersion, TextAboutVersion);
  SetDlgItemText(dialog, IdAboutPlatform, TextAboutPlatform);
  SetDlgItemText(dialog, IdAboutCredit, TextAboutCredit);
  return TRUE;
}

}  // namespace

void OpenMainDialog(HWND owner) { DialogBox(Instance, "DlgMainWin", owner, FNWNDFENMAWDLG); }

BOOL FNWNDFENMAWDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_SHOWWINDOW: ShowWindow(MainWindow, SW_HIDE); return TRUE;
    case WM_ERASEBKGND: return PaintGreyBackground(dialog, DcFromWParam(wParam));
    case WM_CTLCOLOR: return GreyField(DcFromWParam(wParam), HIWORD(lParam), CTLCOLOR_LISTBOX);
    case WM_COMMAND: return OnCommand(dialog, wParam, lParam);
    default: return FALSE;
  }
}

// Only OK closes the About box: Escape's Cancel is ignored.
BOOL FNABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitAbout(dialog);
    case WM_ERASEBKGND: return PaintGreyBackground(dialog, DcFromWParam(wParam));
    case WM_CTLCOLOR: return GreyField(DcFromWParam(wParam), HIWORD(lParam), CTLCOLOR_EDIT);
    case WM_COMMAND: if (wParam == IDOK) EndDialog(dialog, 1); return TRUE;
    default: return FALSE;
  }
}
