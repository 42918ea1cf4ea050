// The main dialog, the program's only control panel, and the About box it opens.
#pragma once

#include "win/win.h"

// Shows DlgMainWin owned by the main window; returns when the dialog has ended.
void OpenMainDialog(HWND owner);

// 1 from DialogBox when OK changed the running pattern, else 0.
BOOL FNWNDFENMAWDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL FNABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
