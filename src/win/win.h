// The public face of the window-system layer: the Windows-shaped calls the program makes,
// with the argument order and meanings of the Windows calls they are named after. The program
// part includes this header and nothing else of the layer.
#pragma once

#include "win/types.h"
#include "win/geometry/rect.h"
#include "win/profile/profile.h"
#include "win/dialogs/dialog.h"
#include "win/start.h"
#include "win/text.h"

#include <cstdint>
#include <string>

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

// Window classes and windows.
BOOL RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                  void* param);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rc);
BOOL GetClientRect(HWND hwnd, RECT* rc);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
int GetWindowText(HWND hwnd, char* buffer, int size);
BOOL SetWindowText(HWND hwnd, const char* text);
HWND GetDesktopWindow();
BOOL EnumWindows(WNDENUMPROC proc, LPARAM value);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL GetCursorPos(POINT* pt);

// The message queue.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Timers: 0 on failure, else WM_TIMER reaches the window at the interval.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);

// Message boxes and beeps. MessageBox runs a modal loop that keeps dispatching timers.
int MessageBox(HWND owner, const char* text, const char* caption, UINT flags);
BOOL MessageBeep(UINT type);

// Resources.
HINSTANCE GetProgramInstance();
HICON LoadIcon(HINSTANCE instance, const char* name);
BOOL DestroyIcon(HICON icon);
HCURSOR LoadCursor(HINSTANCE instance, int id);

// Device contexts and drawing.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HGDIOBJ GetStockObject(int which);
HPEN SelectObject(HDC hdc, HPEN pen);
HBRUSH SelectObject(HDC hdc, HBRUSH brush);
HBITMAP SelectObject(HDC hdc, HBITMAP bitmap);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
BOOL DeleteObject(HGDIOBJ object);
DWORD MoveTo(HDC hdc, int x, int y);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;

// Repainting.
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN update, RECT* updateRect, UINT flags);

// Regions.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL PtInRegion(HRGN rgn, int x, int y);
// Not a Windows call: moves into `rgn` the area of the desktop that the window system has
// repainted with its background by itself since the last call (windows moved or dragged
// across it, the desktop resized), and starts gathering afresh. Returns what CombineRgn does.
int GetDesktopExposedRgn(HRGN rgn);

// Monitors. The callback sees each monitor in turn, with its rectangle, until it returns
// FALSE; the device context and the clip are those of the Windows call (only none is taken).
using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC hdc, RECT* rc, LPARAM data);
BOOL EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);

// The screen-saver switch.
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);

// The one random generator of the program: draws are 0 to 32767.
void SeedRandom(UINT seed);
int Random();
// The time of day in seconds, for seeding.
long GetTimeOfDaySeconds();

// The program's icon in the desktop's system tray, beside its icon on the desktop. NIM_ADD
// shows it (FALSE where the desktop has no tray: then nothing else changes), NIM_MODIFY
// changes what NIF_ICON and NIF_TIP name, NIM_DELETE takes it away. Unlike Windows, the tip
// shows after the window's title, translated as the program's texts are, and the layer
// answers the user's hand as it does on the desktop icon: a double click opens the window, a
// click opens the tray's menu (Restore, Start at login, Close); there is no callback message.
struct NOTIFYICONDATA {
  HWND hWnd;
  UINT uID = 0;
  UINT uFlags = 0;
  HICON hIcon;
  char szTip[64] = {};
};
inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;
BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data);

// The language the layer shows the program's texts in, as the locale asks (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG): English where it asks for English, else the program's own Japanese.
// Unlike Windows, never a language the program has no texts in.
using LANGID = WORD;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_JAPANESE = 0x11;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(LANGID id) { return id & 0x3FF; }
LANGID GetUserDefaultUILanguage();

// Not Windows calls: starting the program at login, through the desktop's autostart entry
// (StartAtLoginPath(), $XDG_CONFIG_HOME/autostart/fennimaw.desktop by the XDG convention),
// which runs this program file with no arguments. SetStartAtLogin writes the entry (replaced
// whole, as a profile file is) or removes it; FALSE, with one line on standard error, when
// that fails. StartsAtLogin tells whether it is there.
BOOL SetStartAtLogin(BOOL on);
BOOL StartsAtLogin();

// The program's resources, handed to the layer once at start (Windows links them into the
// program file). Each finder returns nullptr for a name it does not know.
struct ProgramResources {
  const char* const* (*FindIcon)(const char* name) = nullptr;  // an XPM array
  const void* (*FindDialog)(const char* name) = nullptr;        // a dialog template
};
void SetProgramResources(const ProgramResources* resources);

namespace win {
// Where the autostart entry lives; empty when no folder can be named (no HOME).
std::string StartAtLoginPath();
}  // namespace win
