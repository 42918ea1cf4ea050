// The interface between the layer's shared code and a desktop backend (headless, x11 or wayland).
// The shared code decides every pixel and every clip; a backend only fills runs, puts
// images, copies areas and repaints its background, always inside the region it is given.
#pragma once

#include "win/geometry/raster.h"
#include "win/geometry/region.h"
#include "win/types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win {

struct Image;

// While the next deadline is this near (ms), a backend's wait may leave the display's news
// unread until it comes: each wake-up costs more than its event, and none needs an answer
// sooner.
inline constexpr std::uint64_t kHoldEventsMs = 60;

class Backend {
 public:
  virtual ~Backend() = default;

  // The desktop: left = top = 0, right = width, bottom = height.
  virtual RECT ScreenRect() const = 0;
  // The part of the desktop no panel or dock keeps for itself; the icons' slots lie along its
  // bottom. A backend that learns of a change calls ArrangeIcons (win/icon_layout.h).
  virtual RECT WorkArea() const { return ScreenRect(); }
  // The monitors, left to right, each with its work area; a backend that knows of none has
  // one as large as the desktop, with WorkArea, the primary.
  struct Monitor {
    RECT area;
    RECT work;
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
  };
  virtual std::vector<Monitor> Monitors() const { return {Monitor{ScreenRect(), WorkArea(), true}}; }

  // Monotonic milliseconds, and the time of day in seconds (for the random seed).
  virtual std::uint64_t Now() = 0;
  virtual long TimeOfDaySeconds() = 0;

  // Sleeps until the deadline, or until input arrives (which the backend turns into posted
  // messages or window changes). No deadline means: until input. Returns false when nothing
  // can ever happen again (a headless run with no timer and nothing scripted).
  virtual bool Wait(std::optional<std::uint64_t> deadline) = 0;

  // Desktop pixels. Every call is already clipped by the shared code to `clip`, the part of
  // the desktop that no visible top-level window covers.
  virtual void FillSpans(const std::vector<raster::Span>& spans, COLORREF color) = 0;
  virtual void PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy,
                        int width, int height) = 0;
  // Every pixel p of `dst` takes the old value of p - (dx, dy); nothing else changes.
  virtual void CopyArea(const Region& dst, int dx, int dy) = 0;
  virtual void RepaintBackground(const Region& area) = 0;
  // Whether each rectangle of a repaint costs a request of its own: the layer then repaints a
  // few boxes round many small runs, and fills again the colours inside them.
  virtual bool RepaintCostsPerRectangle() const { return false; }
  virtual void ReadArea(const RECT& area, Image& out) = 0;
  virtual void Flush() {}
  // Everything drawn so far is on the screen when this returns (not merely sent).
  virtual void FinishDrawing() { Flush(); }

  // System services.
  virtual void Beep(UINT type) = 0;
  virtual POINT CursorPos() = 0;
  virtual bool ScreenSaverActive() = 0;
  virtual void SetScreenSaverActive(bool active) = 0;
  virtual bool AnotherInstanceRunning() = 0;
  virtual bool AcceptTimer(UINT id) { return true; }

  // A message box shown without blocking; the shared modal loop runs until `done` is called
  // with the button chosen (DismissedAnswer when the box was closed without one).
  virtual void ShowMessageBox(HWND box, const std::string& text, const std::string& caption,
                              UINT flags, std::function<void(int)> done) = 0;

  // A modal dialog (model in win/dialog_internal.h) has been built, initialised, shown and
  // painted; the backend shows its native form and feeds the user's input back through the
  // User* calls there. Closing comes before its windows are destroyed.
  virtual void DialogOpened(HWND dialog) {}
  virtual void DialogClosing(HWND dialog) {}

  // The colour chooser, shown without blocking: `box` is its window while it is up; the shared
  // modal loop runs until `done` is called. The custom colours handed back count whether a
  // colour was chosen or not. Without a chooser of its own a backend cancels at once.
  struct ColorChoice {
    bool chosen = false;
    COLORREF color = 0;
    std::array<COLORREF, 16> custom{};
  };
  virtual void ShowColorChooser(HWND box, COLORREF initial, const std::array<COLORREF, 16>& custom,
                                std::function<void(const ColorChoice&)> done) {
    done(ColorChoice{false, initial, custom});
  }

  // One of the program's windows was created, shown, hidden, moved or is being destroyed:
  // the backend brings its native mirror up to date.
  virtual void WindowChanged(HWND hwnd) {}
  virtual void WindowDestroyed(HWND hwnd) {}
  // The program's icon in the desktop's system tray (Shell_NotifyIcon): shown, or brought up
  // to date, with the window's icon and its tip (win/icon/tray_menu.h answers the hand on it);
  // false where the desktop has no tray. Hidden again when the window goes or asks.
  struct TrayIcon {
    HWND window;
    HICON icon;
    std::string tip;  // the program's text, untranslated; empty for none
  };
  virtual bool ShowTrayIcon(const TrayIcon& tray) { return false; }
  virtual void HideTrayIcon(HWND window) {}
  // After each WM_TIMER has been dispatched (the snapshot counts Steps with it).
  virtual void TimerDispatched(HWND hwnd, UINT id) {}
};

// The answer of a message box closed without a button chosen (its window closed, the program
// quitting, no user to ask): IDOK for a box whose only button is OK, else IDCANCEL.
int DismissedAnswer(UINT flags);

// The backend in use; one is chosen at start and lives until the program ends.
Backend& CurrentBackend();
bool HasBackend();
void InstallBackend(std::unique_ptr<Backend> backend);
// From now on the time of day the program reads for its random seed is `seconds`, whichever
// backend runs (--seed), until the layer is reset.
void FixTimeOfDay(long seconds);
// Destroys every object, window, class and timer and the backend: a fresh layer for the next
// test. Not a Windows call.
void ResetLayer();

}  // namespace win
