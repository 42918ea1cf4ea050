// Start-up, the main window procedure and shut-down, in the order the rest of the program
// relies on.
#include "shell/mainwnd.h"

#include "patterns/block/blockstate.h"
#include "patterns/drain/drain_state.h"
#include "patterns/nyoro/nyoro_state.h"
#include "patterns/quix/quix_state.h"
#include "resources/texts.h"
#include "settings/number.h"
#include "settings/settings.h"
#include "shell/maindlg.h"
#include "shell/patterns.h"
#include "surface/surface.h"

#include <cstring>

// Runs the program from entry to exit around a main window kept as an icon. WinMain registers the
// class, InstanceStartup creates the window, reads the settings and selects a pattern, the message
// loop passes each WM_TIMER to that pattern's Step, and ShutDown saves the settings and stops the
// pattern. Opening the icon leads to the main dialog through a posted WM_SHOWWINDOW. The dialog
// and the scheduler use the handles kept here, so start-up fills them before it calls
// SelectPattern.
HINSTANCE Instance;
HWND MainWindow;
HICON ClassIcon;
BOOL ScreenSaverWasActive;
char CommandWord[30];
BOOL SettingsLoaded;

namespace {

constexpr int CommandWordMax = 29;
bool ShowingIcon;  // set while the program itself shows its icon

// Showing the icon makes the window system send WM_SHOWWINDOW with wParam 1; that one must
// not open the main dialog, so it stops here and never reaches FNWNDFENMAWMAIN.
LRESULT MainWindowGuard(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SHOWWINDOW && ShowingIcon) return DefWindowProc(hwnd, message, wParam, lParam);
  return FNWNDFENMAWMAIN(hwnd, message, wParam, lParam);
}

// Only the first word counts, cut to 29 characters so that the terminator still fits: "3 x" gives
// "3". A null line, or one that begins with a blank, gives an empty word, and start-up then takes
// the saved pattern.
void CopyCommandWord(const char* commandLine) {
  int length = 0;
  if (commandLine)
    while (length < CommandWordMax && commandLine[length] != '\0' && commandLine[length] != '\t' &&
           commandLine[length] != ' ')
      ++length;
  std::memcpy(CommandWord, commandLine ? commandLine : "", length);
  CommandWord[length] = '\0';
}

void OnTimer() {
  // Pattern numbers start at 1 and rows at 0, so pattern 4 steps row 3; with 0 a leftover WM_TIMER
  // does nothing.
  if (CurrentPattern != 0) ActivePatterns[CurrentPattern - 1].Step();
}

void OnShowMainDialog(HWND hwnd) {
  OpenMainDialog(hwnd);
  // The dialog hid the icon when it appeared, so it is shown again here. The dialog's Exit button
  // destroys the main window before OpenMainDialog returns, hence the check.
  if (IsWindow(MainWindow)) ShowIcon();
}

void ResetMainWindow() {
  Instance = HINSTANCE();
  MainWindow = HWND();
  ClassIcon = HICON();
  ScreenSaverWasActive = FALSE;
  CommandWord[0] = '\0';
  SettingsLoaded = FALSE;
  ShowingIcon = false;
}

// The tray icon, where the desktop has a tray: the program's icon, its tip the running
// pattern's name.
void TellTray(DWORD message) {
  NOTIFYICONDATA data;
  data.hWnd = MainWindow;
  data.uFlags = NIF_ICON | NIF_TIP;
  data.hIcon = ClassIcon;
  if (CurrentPattern >= 1 && CurrentPattern <= PatternCount)
    std::strncpy(data.szTip, ActivePatterns[CurrentPattern - 1].Name, sizeof data.szTip - 1);
  Shell_NotifyIcon(message, &data);
}

void OnDestroy() {
  TellTray(NIM_DELETE);
  PostQuitMessage(0);
  InvalidateRect(DesktopWindow, nullptr, TRUE);
}

}  // namespace

void ResetProgramState() {
  ResetMainWindow();
  ResetScheduler();
  ResetSurface();
  ResetSettings();
  ResetBlockState();
  ResetQuixState();
  ResetNyoroState();
  ResetDrainState();
}

void ShowRunningPatternInTray() { TellTray(NIM_MODIFY); }

void ShowIcon() {
  ShowingIcon = true;
  ShowWindow(MainWindow, SW_SHOWMINIMIZED);
  ShowingIcon = false;
}

LRESULT FNWNDFENMAWMAIN(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER: OnTimer(); return DefWindowProc(hwnd, message, wParam, lParam);
    // Answering 0 keeps the icon from being restored. The request for the dialog is posted, so it
    // arrives when ShowingIcon is clear and the guard lets it through.
    case WM_QUERYOPEN: PostMessage(hwnd, WM_SHOWWINDOW, 1, 3); return 0;
    case WM_SHOWWINDOW:
      if (wParam == 1) { OnShowMainDialog(hwnd); return 0; }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: OnDestroy(); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ENDSESSION: if (wParam) ShutDown(); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

BOOL RegisterMainClass(HINSTANCE instance) {
  ClassIcon = LoadIcon(instance, "IcoFenmaw");
  WNDCLASS wc;
  wc.style = 0;
  wc.lpfnWndProc = MainWindowGuard;
  wc.hInstance = instance;
  wc.hIcon = ClassIcon;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = TextClassName;
  return RegisterClass(&wc);
}

int InstanceStartup(HINSTANCE instance, const char* commandLine) {
  Instance = instance;
  DesktopWindow = GetDesktopWindow();
  MainWindow = CreateWindow(TextClassName, TextAppName,
                            WS_MINIMIZE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                            CW_USEDEFAULT, 250, 190, HWND(), HMENU(), instance, nullptr);
  if (!MainWindow) return 0;
  ShowIcon();
  TellTray(NIM_ADD);
  CopyCommandWord(commandLine);
  BeginSettingsBatch();  // start-up reads the settings file once
  LoadCustomColors();
  SettingsLoaded = TRUE;
  SeedRandom(static_cast<UINT>(GetTimeOfDaySeconds()));
  SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &ScreenSaverWasActive, 0);
  if (ScreenSaverWasActive == 1) SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
  MeasureDesktop();
  DesktopCentre = {ToShort(DesktopRect.right / 2), ToShort(DesktopRect.bottom / 2)};
  PatternCount = CountPatterns();
  if (CommandWord[0] == '\0') ReadPatternSetting(CommandWord, sizeof CommandWord);
  SHORT number = ParseNumberWord(CommandWord);
  if (SelectPattern(number) == 0) PostMessage(MainWindow, WM_QUERYOPEN, 0, 0);
  EndSettingsBatch();
  return 1;
}

void ShutDown() {
  // A shut-down that comes before start-up has read the settings (the X server gone while
  // the program starts) must not write defaults over what the user saved.
  BeginSettingsBatch();  // the whole save is one write of the file
  // Must come before SelectPattern(0), which sets CurrentPattern to 0 and would lose the number to
  // save.
  if (SettingsLoaded) WritePatternSetting(CurrentPattern);
  SelectPattern(0);
  if (SettingsLoaded) SaveCustomColors();
  EndSettingsBatch();
  // Only a screen saver that start-up found active is switched on again.
  if (ScreenSaverWasActive == 1) SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  UnregisterClass(TextClassName, Instance);
}

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int) {
  if (previous) {
    MessageBox(HWND(), TextAlreadyRunning, TextAppName, MB_ICONHAND);
    return 0;
  }
  RegisterMainClass(instance);
  if (!InstanceStartup(instance, commandLine)) return 0;
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  ShutDown();
  return static_cast<int>(msg.wParam);
}
