// The program's entry and exit and its iconic main window: start-up, the window procedure
// that turns every attempt to open the icon into the main dialog, and the ordered shut-down.
#pragma once

#include "win/win.h"

extern HINSTANCE Instance;
extern HWND MainWindow;
extern HICON ClassIcon;
extern BOOL ScreenSaverWasActive;
extern char CommandWord[30];
// Start-up has read the settings, so the shut-down may write them back.
extern BOOL SettingsLoaded;

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int show);
LRESULT FNWNDFENMAWMAIN(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// WinMain's steps, for callers that drive the loop themselves (the tests).
BOOL RegisterMainClass(HINSTANCE instance);
int InstanceStartup(HINSTANCE instance, const char* commandLine);
void ShutDown();
// The program's state as before WinMain, every part's reset in turn (the main window's, the
// scheduler's, the surface's, the settings' and each pattern's record): what a test starts from
// on a fresh layer.
void ResetProgramState();
// The tray icon's tip names the pattern running now (where the desktop has a tray).
void ShowRunningPatternInTray();
// Shows the main window as its icon without the procedure hearing a WM_SHOWWINDOW that
// would open the main dialog again.
void ShowIcon();
