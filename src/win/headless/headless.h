// The headless desktop: an in-memory screen with the layer's wallpaper, the program's drawing,
// a stack of windows placed by tests, a cursor, beeps and message boxes with scripted answers,
// and a virtual clock that only moves when the program waits. Deterministic: the same script
// gives the same pixels. The tests and --snapshot run here.
#pragma once

#include "win/backend.h"
#include "win/drawing/image.h"
#include "win/drawing/png.h"
#include "win/drawing/wallpaper.h"
#include "win/icon/tray.h"
#include "win/types.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace win::headless {

struct Options {
  int width = 640;
  int height = 480;
  long timeOfDay = 36000;  // seconds, what the program reads for its seed
  bool tray = false;       // whether the desktop has a system tray
};

// A fresh layer on a fresh headless desktop.
void Install(const Options& options = {});

// The virtual clock, in milliseconds since Install.
std::uint64_t Now();
// Runs the program's messages until the clock has moved on by `ms`.
bool RunFor(std::uint64_t ms);
// Schedules a user action (or any check) `delayMs` from now; it runs inside whatever loop is
// waiting then, a modal one included.
void At(std::uint64_t delayMs, std::function<void()> action);

void SetCursor(POINT pt);
// The work area a panel leaves (the whole screen until set); the icons' slots follow it.
void SetWorkArea(const RECT& work);
// Monitors side by side, each with its work area (a panel's place taken off); until set, one
// as large as the desktop with the work area above.
void SetMonitors(const std::vector<Backend::Monitor>& monitors);
// Gives the fresh desktop another picture (of its size, as another desktop showed it).
void SetWallpaper(const Image& picture);
// A window of another program, on top of the stack.
HWND PlaceWindow(const RECT& rc, bool visible = true, const char* title = "");

struct BeepRecord {
  std::uint64_t time;
  UINT type;
};
const std::vector<BeepRecord>& Beeps();
void ClearBeeps();

struct MessageBoxRecord {
  std::uint64_t time;
  HWND box;
  std::string text;
  std::string caption;
  UINT flags;
  int answer;
};
const std::vector<MessageBoxRecord>& MessageBoxes();
// The answer to the next message box, given `afterMs` after it opens. Without one, a box
// with a Cancel button is cancelled and any other box is answered OK, at once.
void AnswerMessageBox(int answer, std::uint64_t afterMs = 0);

void RefuseTimerIds(std::set<UINT> ids);
void SetScreenSaver(bool active);
bool ScreenSaverIsActive();
void SetAnotherInstance(bool running);

// Pixels as COLORREFs: what the desktop window holds, and what the screen shows with the
// windows and icons over it.
COLORREF DesktopPixel(int x, int y);
COLORREF WallpaperPixel(int x, int y);
// The wallpaper's pixel at any point (win/wallpaper.h), by the name its callers here use.
using win::WallpaperAt;
COLORREF ScreenPixel(int x, int y);
const Image& DesktopImage();
// The layer's PNG writer, by the name the desktop tests' screenshot tools call it.
using win::WritePng;

// The system tray, where Options::tray offers one: the icon the program shows there (none
// when its window is empty), what its menu holds now, and the user's hand on it.
Backend::TrayIcon TrayShown();
std::vector<TrayMenuItem> TrayMenuNow();
void TrayDoubleClick();
void TrayChoose(TrayCommand command);

// --snapshot: after `steps` timer messages (or when nothing more can happen) the composed
// screen is written to `path` and the program's loop ends.
void SetSnapshot(const std::string& path, int steps);
bool SnapshotWritten();
int TimerMessagesDispatched();

}  // namespace win::headless
