// The headless backend: every pixel in memory, time virtual, the user scripted.
#include "win/headless/headless.h"

#include "win/desktop_events.h"
#include "win/dialogs/dialog_internal.h"
#include "win/headless/screen.h"
#include "win/headless/user.h"
#include "win/icon/icon_input.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/drawing/shown_desktop.h"
#include "win/messages/queue_internal.h"
#include "win/windows/window_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

namespace win::headless {

namespace {

// Time moves only inside Wait, which either runs the earliest entry of the actions queue or jumps
// the clock to the caller's deadline. Actions given to At, icon wake-ups and the answers to
// message boxes and colour choosers share that queue, so they happen in time order within whatever
// loop is waiting. Drawing calls write straight into the desktop image, and windows and icons are
// laid over a copy of it when the screen is read or saved. The free functions reach this state
// through Self(), so Install must run before them.
struct ScriptedAnswer {
  int answer;
  std::uint64_t afterMs;
};

// When chosen is false the color is ignored and the chooser reports its initial colour;
// customChanges apply in both cases.
struct ScriptedColor {
  bool chosen;
  COLORREF color;
  std::uint64_t afterMs;
  std::map<int, COLORREF> customChanges;
};

class HeadlessBackend;

// One of the program's icons on the headless desktop: its input model, and what that model
// asked to show (the system menu) or take (the pointer).
struct HeadlessIcon final : IconHost {
  // The input model is handed this object as its host, so an icon has to stay at one address; the
  // unique_ptr in the backend's map gives it that.
  HeadlessIcon(HeadlessBackend& b, HWND h) : backend(b), hwnd(h), input(h, *this) {}
  void ShowMenu() override { menuOpen = true; }
  void CapturePointer(bool capture) override { captured = capture; }
  void WakeAt(std::uint64_t time) override;
  POINT Pointer() override;

  HeadlessBackend& backend;
  HWND hwnd;
  IconInput input;
  bool menuOpen = false;
  bool captured = false;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(const Options& o)
      : options(o), wallpaper(o.width, o.height), desktop(o.width, o.height) {
    for (int y = 0; y < o.height; ++y)
      for (int x = 0; x < o.width; ++x) wallpaper.At(x, y) = WallpaperAt(x, y);
    desktop = wallpaper;
  }

  RECT ScreenRect() const override { return RECT{0, 0, options.width, options.height}; }
  RECT WorkArea() const override { return workArea.value_or(ScreenRect()); }
  std::vector<Monitor> Monitors() const override {
    return monitors.empty() ? Backend::Monitors() : monitors;
  }
  std::uint64_t Now() override { return now; }
  long TimeOfDaySeconds() override { return options.timeOfDay + static_cast<long>(now / 1000); }

  // Returns true after one step, an action run or the clock moved, and false when there is nothing
  // left to wait for or the snapshot is due. An action due exactly at the deadline goes first:
  // with both at 50, this call runs the action and the next one returns with the clock at 50.
  bool Wait(std::optional<std::uint64_t> deadline) override {
    // An empty path means no snapshot. Otherwise it is due after enough timer messages, or earlier
    // if neither a deadline nor an action remains.
    if (!snapshotPath.empty() && (timerCount >= snapshotSteps || (!deadline && actions.empty()))) {
      TakeSnapshot();
      return false;
    }
    if (!deadline && actions.empty()) return false;
    std::uint64_t t = deadline.value_or(UINT64_MAX);
    if (!actions.empty() && actions.begin()->first <= t) {
      auto it = actions.begin();
      // The clock never runs back: an action entered for 10 when it is already 30 runs at 30.
      now = std::max(now, it->first);
      // The entry leaves the queue before it runs, because the action may add entries or start a
      // modal loop that calls Wait again; still queued, it would be run a second time from there.
      std::function<void()> action = std::move(it->second);
      actions.erase(it);
      action();
      return true;
    }
    now = std::max(now, t);
    return true;
  }

  void FillSpans(const std::vector<raster::Span>& spans, COLORREF color) override {
    std::uint32_t px = PixelOf(color);
    for (const raster::Span& s : spans) {
      if (s.y < 0 || s.y >= desktop.height) continue;
      int x0 = std::max(0, s.x0), x1 = std::min(desktop.width, s.x1);
      for (int x = x0; x < x1; ++x) desktop.At(x, s.y) = px;
    }
  }

  void PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy, int width,
                int height) override {
    for (const RECT& r : clip.EachRect())
      for (int py = r.top; py < r.bottom; ++py)
        for (int px = r.left; px < r.right; ++px) {
          // (sx, sy) is the image pixel that lands on (x, y): with x = 100 and sx = 32, column 105
          // of the screen takes column 37 of the image.
          int ix = sx + (px - x), iy = sy + (py - y);
          if (desktop.Contains(px, py) && image.Contains(ix, iy))
            desktop.At(px, py) = image.At(ix, iy) | 0xFF000000u;
        }
  }

  void CopyArea(const Region& dst, int dx, int dy) override {
    // Keep the source pixels first: source and destination overlap.
    RECT src = dst.Extents();
    // dst is where the pixels arrive; moved back by (dx, dy) it is where they come from.
    OffsetRect(&src, -dx, -dy);
    Image& before = copied;
    ReadArea(src, before);
    // Row by row, where both the pixel and the one it comes from lie on the desktop.
    for (const RECT& r : dst.EachRect()) {
      // A pixel at px comes from px - dx, which must lie on the desktop too. For a full-width
      // rectangle on a 640 wide desktop, dx = 10 leaves columns 10 to 639 and dx = -10 leaves 0 to
      // 629.
      const int x0 = std::max({int(r.left), 0, dx});
      const int x1 = std::min({int(r.right), desktop.width, desktop.width + dx});
      const int y0 = std::max({int(r.top), 0, dy});
      const int y1 = std::min({int(r.bottom), desktop.height, desktop.height + dy});
      // Without this, a negative width would turn into a huge byte count for memcpy. The rows need
      // no such test, as their loop just does not run.
      if (x0 >= x1) continue;
      for (int py = y0; py < y1; ++py)
        std::memcpy(&desktop.At(x0, py), &before.At(x0 - dx - src.left, py - dy - src.top),
                    std::size_t(x1 - x0) * sizeof(std::uint32_t));
    }
  }

  void RepaintBackground(const Region& area) override {
    for (const RECT& r : area.EachRect())
      for (int py = std::max(0, int(r.top)); py < std::min(desktop.height, int(r.bottom)); ++py)
        for (int px = std::max(0, int(r.left)); px < std::min(desktop.width, int(r.right)); ++px)
          desktop.At(px, py) = wallpaper.At(px, py);
  }

  void ReadArea(const RECT& area, Image& out) override {
    // Into the memory `out` holds already; what lies off the desktop reads as 0.
    out.width = std::max(0, int(area.right - area.left));
    out.height = std::max(0, int(area.bottom - area.top));
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 0);
    // Columns off the desktop shift the copy: for an area from -5 to 10, x0 is 0 and lands in
    // column 5 of the 15 wide result.
    const int x0 = std::max(int(area.left), 0), x1 = std::min(int(area.right), desktop.width);
    if (x0 >= x1) return;
    for (int y = std::max(int(area.top), 0); y < std::min(int(area.bottom), desktop.height); ++y)
      std::memcpy(&out.At(x0 - int(area.left), y - int(area.top)), &desktop.At(x0, y),
                  std::size_t(x1 - x0) * sizeof(std::uint32_t));
  }

  void Beep(UINT type) override { beeps.push_back(BeepRecord{now, type}); }
  POINT CursorPos() override { return cursor; }
  bool ScreenSaverActive() override { return screenSaver; }
  void SetScreenSaverActive(bool active) override { screenSaver = active; }
  bool AnotherInstanceRunning() override { return anotherInstance; }
  bool AcceptTimer(UINT id) override { return !refused.count(id); }

  void ShowMessageBox(HWND box, const std::string& text, const std::string& caption, UINT flags,
                      std::function<void(int)> done) override {
    ScriptedAnswer a{DismissedAnswer(flags), 0};
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    std::size_t index = boxes.size();
    boxes.push_back(MessageBoxRecord{now, box, text, caption, flags, a.answer});
    // done is not called here but from a later Wait, even with a delay of 0, so the caller gets
    // control back first. The record is found by index because boxes may grow and move its records
    // before then.
    actions.emplace(now + a.afterMs, [done, a, index, this] {
      boxes[index].answer = a.answer;
      done(a.answer);
    });
  }

  void ShowColorChooser(HWND box, COLORREF initial, const std::array<COLORREF, 16>& custom,
                        std::function<void(const ColorChoice&)> done) override {
    ScriptedColor a{false, initial, 0, {}};
    if (!colorAnswers.empty()) {
      a = colorAnswers.front();
      colorAnswers.pop_front();
    }
    choosers.push_back(user::ColorChooserRecord{now, box, initial, custom, a.chosen});
    ColorChoice choice{a.chosen, a.chosen ? a.color : initial, custom};
    for (auto [index, color] : a.customChanges)
      if (index >= 0 && index < 16) choice.custom[index] = color;
    actions.emplace(now + a.afterMs, [done, choice] { done(choice); });
  }

  void TimerDispatched(HWND, UINT) override { ++timerCount; }
  void WindowDestroyed(HWND hwnd) override {
    // A wake-up still queued for this icon then finds nothing and does nothing.
    icons.erase(hwnd);
    if (tray.window == hwnd) tray = TrayIcon{};
  }
  bool ShowTrayIcon(const TrayIcon& icon) override {
    if (options.tray) tray = icon;
    return options.tray;
  }
  void HideTrayIcon(HWND) override { tray = TrayIcon{}; }

  void TakeSnapshot() {
    if (snapshotTaken) return;
    snapshotTaken = true;
    snapshotWritten = WritePng(Compose(), snapshotPath);
    if (!snapshotWritten)
      std::fprintf(stderr, "fennimaw: cannot write %s: %s\n", snapshotPath.c_str(),
                   std::strerror(errno));
  }

  Image Compose() const;

  Options options;
  Image wallpaper;
  Image desktop;
  Image copied;  // CopyArea's source pixels, their memory kept from call to call
  std::uint64_t now = 0;
  // Keyed by absolute time in virtual milliseconds. A multimap keeps equal keys in the order they
  // were added, so two actions for the same moment run in the order they were scheduled.
  std::multimap<std::uint64_t, std::function<void()>> actions;
  POINT cursor{-100, -100};
  std::vector<BeepRecord> beeps;
  std::vector<MessageBoxRecord> boxes;
  std::deque<ScriptedAnswer> answers;
  std::deque<ScriptedColor> colorAnswers;
  std::vector<user::ColorChooserRecord> choosers;
  std::set<UINT> refused;
  bool screenSaver = true;
  bool anotherInstance = false;
  std::string snapshotPath;
  // Compared with timerCount, which counts from the start of this backend and not from
  // SetSnapshot: with 4 already dispatched, 10 means 6 more.
  int snapshotSteps = 0;
  int timerCount = 0;
  bool snapshotTaken = false;
  bool snapshotWritten = false;
  std::optional<RECT> workArea;
  std::vector<Monitor> monitors;  // none set: one, the desktop
  // Filled by IconAt at the first press on an icon and emptied by WindowDestroyed; an icon nobody
  // has pressed has no entry.
  std::map<HWND, std::unique_ptr<HeadlessIcon>, HandleLess> icons;
  HWND focusedIcon;  // the icon last clicked: it has the keyboard
  TrayIcon tray;
};

// A dialog up is all the in-memory desktop can bring forward: it is there already.
bool DialogsUp() { return !OpenDialogs().empty(); }

// PointerDown, PointerUp and PointerMove set the cursor before they feed the model, so it reads
// the new place here.
POINT HeadlessIcon::Pointer() { return backend.cursor; }

// The icon may be gone by then: the action finds it again by its window.
void HeadlessIcon::WakeAt(std::uint64_t time) {
  HeadlessBackend* b = &backend;
  HWND h = hwnd;
  b->actions.emplace(time, [b, h] {
    if (auto it = b->icons.find(h); it != b->icons.end()) it->second->input.Tick();
  });
}

// The cast is unchecked: the current backend must be the one Install made.
HeadlessBackend& Self() { return static_cast<HeadlessBackend&>(CurrentBackend()); }

Image HeadlessBackend::Compose() const { return ComposeScreen(desktop); }


}  // namespace

void Install(const Options& options) {
  ResetLayer();
  InstallBackend(std::make_unique<HeadlessBackend>(options));
}

std::uint64_t Now() { return Self().now; }

bool RunFor(std::uint64_t ms) { return PumpUntil(Self().now + ms); }

void At(std::uint64_t delayMs, std::function<void()> action) {
  // The delay counts from the call: an action running at 100 that asks for 50 is followed by one
  // at 150.
  Self().actions.emplace(Self().now + delayMs, std::move(action));
}

void SetCursor(POINT pt) { Self().cursor = pt; }
void SetWallpaper(const Image& picture) {
  HeadlessBackend& self = Self();
  for (int y = 0; y < self.wallpaper.height; ++y)
    for (int x = 0; x < self.wallpaper.width; ++x)
      if (picture.Contains(x, y)) self.wallpaper.At(x, y) = picture.At(x, y) | 0xFF000000u;
  self.desktop = self.wallpaper;
  ForgetAllShown();
}

HWND PlaceWindow(const RECT& rc, bool visible, const char* title) {
  return events::WindowAppeared(rc, visible, title);
}

Backend::TrayIcon TrayShown() { return Self().tray; }
std::vector<TrayMenuItem> TrayMenuNow() { return TrayMenu(Self().tray.window); }
void TrayDoubleClick() { TrayOpen(Self().tray.window, DialogsUp); }
void TrayChoose(TrayCommand command) { TrayChosen(Self().tray.window, command, DialogsUp); }

const std::vector<BeepRecord>& Beeps() { return Self().beeps; }
void ClearBeeps() { Self().beeps.clear(); }
const std::vector<MessageBoxRecord>& MessageBoxes() { return Self().boxes; }
void AnswerMessageBox(int answer, std::uint64_t afterMs) {
  Self().answers.push_back(ScriptedAnswer{answer, afterMs});
}
void RefuseTimerIds(std::set<UINT> ids) { Self().refused = std::move(ids); }
void SetScreenSaver(bool active) { Self().screenSaver = active; }
bool ScreenSaverIsActive() { return Self().screenSaver; }
void SetAnotherInstance(bool running) { Self().anotherInstance = running; }

// What the tests read is the screen: drawing that waits to be sent is on it first.
COLORREF DesktopPixel(int x, int y) {
  SendDesktopFills();
  const Image& d = Self().desktop;
  // A point off the desktop gives 0, which is also the value of black.
  return d.Contains(x, y) ? ColorOf(d.At(x, y)) : 0;
}
COLORREF WallpaperPixel(int x, int y) {
  const Image& w = Self().wallpaper;
  return w.Contains(x, y) ? ColorOf(w.At(x, y)) : 0;
}
COLORREF ScreenPixel(int x, int y) {
  SendDesktopFills();
  Image s = Self().Compose();
  return s.Contains(x, y) ? ColorOf(s.At(x, y)) : 0;
}
const Image& DesktopImage() {
  SendDesktopFills();
  // This is the live image, not a copy: later drawing shows in it, so copy it to compare two
  // moments.
  return Self().desktop;
}

void SetSnapshot(const std::string& path, int steps) {
  Self().snapshotPath = path;
  Self().snapshotSteps = steps;
}
bool SnapshotWritten() { return Self().snapshotWritten; }
int TimerMessagesDispatched() { return Self().timerCount; }

void SetWorkArea(const RECT& work) {
  // Stored before the event, so whoever asks for the work area while handling it gets the new one.
  Self().workArea = work;
  events::WorkAreaChanged();
}

void SetMonitors(const std::vector<Backend::Monitor>& monitors) {
  Self().monitors = monitors;
  events::WorkAreaChanged();
}

namespace {

// The icon under a point of the screen, topmost first, or the one holding the pointer.
HeadlessIcon* IconAt(POINT at) {
  HeadlessBackend& b = Self();
  for (auto& [h, icon] : b.icons)
    if (icon->captured) return icon.get();
  const std::vector<HWND>& windows = TopLevelWindows();
  // The list runs bottom to top, so it is walked backwards; the first visible window that covers
  // the point decides.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    WindowObject* w = FindWindow(*it);
    if (!w || !w->visible) continue;
    if (!CoverOf(*w).Contains(at.x, at.y)) continue;
    if (!w->minimized || w->foreign) return nullptr;  // another window takes it
    // Makes the icon's model on first use. The lookup adds an empty entry, which must be filled at
    // once because the loops over icons use their pointers untested.
    auto& icon = b.icons[*it];
    if (!icon) icon = std::make_unique<HeadlessIcon>(b, *it);
    return icon.get();
  }
  return nullptr;
}

}  // namespace

}  // namespace win::headless

namespace win::user {

bool PointerDown(POINT at, std::optional<std::uint64_t> time) {
  headless::SetCursor(at);
  headless::HeadlessIcon* icon = headless::IconAt(at);
  if (!icon) return false;
  // Closed before the model sees the press, which may open it again.
  icon->menuOpen = false;
  headless::Self().focusedIcon = icon->hwnd;
  icon->input.ButtonDown(at, time.value_or(headless::Now()));
  return true;
}

bool PointerUp(POINT at) {
  headless::SetCursor(at);
  headless::HeadlessBackend& b = headless::Self();
  // The button's release goes where its press went, as X and Windows send it.
  auto it = b.icons.find(b.focusedIcon);
  if (it == b.icons.end()) return false;
  it->second->input.ButtonUp(at);
  return true;
}

bool PointerMove(POINT at) {
  headless::SetCursor(at);
  headless::HeadlessBackend& b = headless::Self();
  // Motion reaches the icon that holds the pointer, else the one last pressed (the model
  // ignores it there unless the button is down).
  for (auto& [h, icon] : b.icons)
    if (icon->captured) {
      icon->input.Motion(at);
      return true;
    }
  auto it = b.icons.find(b.focusedIcon);
  if (it == b.icons.end()) return false;
  it->second->input.Motion(at);
  return true;
}

bool IconKey(win::IconKey key) {
  headless::HeadlessBackend& b = headless::Self();
  auto it = b.icons.find(b.focusedIcon);
  // A hidden window keeps its entry, so being in the map is not enough.
  if (it == b.icons.end() || !IsWindowVisible(b.focusedIcon)) return false;
  it->second->input.Key(key);
  return true;
}

bool IconMenuOpen() {
  for (auto& [h, icon] : headless::Self().icons)
    if (icon->menuOpen) return true;
  return false;
}

bool ChooseFromIconMenu(IconCommand command) {
  for (auto& [h, icon] : headless::Self().icons)
    if (icon->menuOpen) {
      // Marked closed first, so a check of IconMenuOpen made while the command runs finds the menu
      // down.
      icon->menuOpen = false;
      icon->input.Command(command);
      return true;
    }
  return false;
}

void AnswerColorChooser(COLORREF chosen, std::uint64_t afterMs, std::map<int, COLORREF> customChanges) {
  headless::Self().colorAnswers.push_back(headless::ScriptedColor{true, chosen, afterMs, std::move(customChanges)});
}

void CancelColorChooser(std::uint64_t afterMs, std::map<int, COLORREF> customChanges) {
  headless::Self().colorAnswers.push_back(headless::ScriptedColor{false, 0, afterMs, std::move(customChanges)});
}

const std::vector<ColorChooserRecord>& ColorChoosers() { return headless::Self().choosers; }

}  // namespace win::user
