// The wayland backend: the layer's Backend on a Wayland compositor with layer-shell. It joins
// the desktop on the outputs (wayland_outputs.cpp: a bottom-layer surface per output, shown
// from the desktop picture, wayland_pixels.cpp), the seat that hands the pointer and keyboard
// to the icons (wayland_seat.cpp; the icon is a subsurface of the desktop surface it lies on,
// wayland_icon.cpp, its menu a popup of it, wayland_menu.cpp), the walls from the compositor's
// window source (wayland_walls.cpp), and the Qt desktop (win/qt) for dialogs, message boxes,
// the colour chooser, the clock, the wait and the exit guard, on Qt's own connection.
// Invariant: a wait never sleeps with events read but not dispatched.
#include "win/wayland/wayland.h"

#include "win/qt/native_windows.h"
#include "win/qt/qt_application.h"
#include "win/qt/qt_desktop.h"
#include "win/qt/qt_look.h"
#include "win/wayland/compositor_windows.h"
#include "win/wayland/wayland_bell.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_instance.h"
#include "win/wayland/wayland_kwin_windows.h"
#include "win/wayland/wayland_outputs.h"
#include "win/wayland/wayland_pixels.h"
#include "win/wayland/wayland_screencopy.h"
#include "win/wayland/wayland_seat.h"
#include "win/wayland/wayland_walls.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace win::wayland {

namespace {

// How near (ms) the next Step may be for the compositor's news to wait for it while nobody is
// at an icon: long enough that the answer to one Step's frame waits for the next even where
// Steps come every 100 ms, and no longer than a click on the bare desktop may wait.
constexpr std::uint64_t kHoldFrameAnswersMs = 100;

// The program's own Qt windows, by the id Qt gives them; a window source tells them by title.
class OwnQtWindows final : public qt::NativeWindows {
 public:
  void AddOwnWindow(std::uint32_t id, HWND hwnd) override { own_[id] = hwnd; }
  void RemoveOwnWindow(std::uint32_t id) override { own_.erase(id); }
  // The program's shown window whose title, as Qt shows it, is `title`.
  HWND Titled(const std::string& title) const {
    for (auto& [id, hwnd] : own_) {
      WindowObject* w = FindWindow(hwnd);
      if (w && w->visible && qt::Translated(w->title).toStdString() == title) return hwnd;
    }
    return HWND();
  }

 private:
  std::map<std::uint32_t, HWND> own_;
};

class WaylandBackend final : public qt::QtBackend {
 public:
  WaylandBackend(std::unique_ptr<Display> d, std::unique_ptr<WindowSource> source)
      : display(std::move(d)),
        walls(std::move(source)),
        outputs(*display, pixels),
        seat(*display, outputs, [this] { return Qt().RestoreMinimised(); }),
        displayWatch(display->Fd(), [this] { ReadDisplay(); }) {
    UseQtDesktop(ownWindows);
    display->OnOutputsChanged([this] { OutputsChanged(); });
    outputs.usableChanged = [this] { TellWorkArea(); };
    BuildDesktop();
    walls.onOwnHidden = [this](HWND hwnd) { Qt().OwnWindowMinimised(hwnd); };
    if (walls.Fd() >= 0) wallsWatch = std::make_unique<qt::FdWatch>(walls.Fd(), [this] { ReadWalls(); });
  }

  ~WaylandBackend() override;

  // The desktop: the outputs' bounding box, a desktop surface on each.
  void BuildDesktop() {
    building = true;
    do {
      buildAgain = false;
      BuildOnce();
    } while (buildAgain);
    building = false;
  }
  void BuildOnce() {
    seat.HideAll();
    outputs.Build(seat.KeyboardOnClick(), [this](RECT at) { return seat.InputFor(at); });
    seat.UpdateInputRegions();
    // Configured, and shown transparent, before the wallpaper is read and anything drawn.
    outputs.AwaitConfigured();
    Flush();
    display->RoundTrip();
    pixels.SetWallpaper(CaptureScreen(*display));
    if (!pixels.HasWallpaper() && !saidNoWallpaper) {
      std::fputs("fennimaw: the compositor lends no screencopy; the patterns take the desktop "
                 "for a plain colour\n", stderr);
      saidNoWallpaper = true;
    }
    if (idleInhibitor) {
      zwp_idle_inhibitor_v1_destroy(idleInhibitor);
      idleInhibitor = nullptr;
      Inhibit();
    }
  }

  void OutputsChanged() {
    // Heard in one of the building's own round trips (a compositor under load sends an
    // output's last facts late): the desktop is built again once, and told once, after it.
    if (building) {
      buildAgain = true;
      return;
    }
    BuildDesktop();
    seat.ForEachIcon([this](HWND hwnd) { WindowChanged(hwnd); });
    events::DesktopResized();
    // As after a RandR change on X: what a pattern keeps (the blocks in play) is painted again,
    // for a desktop whose outputs all went for a moment kept none of its picture.
    events::DesktopExposed(Region(ScreenRect()));
    workAreaTold = WorkArea();
    events::WorkAreaChanged();
    SyncWalls();
  }

  RECT ScreenRect() const override { return RECT{0, 0, pixels.Width(), pixels.Height()}; }
  // Where the compositor tells what its panels keep, the icons lie along the bottom of what
  // the output at the desktop's bottom-left leaves; elsewhere along the desktop's bottom.
  RECT WorkArea() const override {
    if (walls.WorkAreas().empty()) return ScreenRect();
    const std::vector<Monitor> monitors = OutputMonitors();
    const RECT* chosen = nullptr;
    for (const Monitor& m : monitors)
      if (!chosen || m.work.left < chosen->left || (m.work.left == chosen->left && m.work.bottom > chosen->bottom))
        chosen = &m.work;
    return chosen ? *chosen : ScreenRect();
  }
  // Each output left to right, with what its panels leave of it where the compositor tells;
  // the output WorkArea takes (at the desktop's bottom left) is the primary.
  std::vector<Monitor> Monitors() const override {
    std::vector<Monitor> monitors = OutputMonitors();
    if (monitors.empty()) return Backend::Monitors();
    const RECT work = WorkArea();
    Monitor* primary = nullptr;
    for (Monitor& m : monitors)
      if (!primary && EqualRect(&m.work, &work)) primary = &m;
    if (!primary) {
      // Told no work area: the leftmost output, the lower of two there.
      primary = &monitors.front();
      for (Monitor& m : monitors)
        if (m.area.left == primary->area.left && m.area.bottom > primary->area.bottom) primary = &m;
    }
    primary->primary = true;
    return monitors;
  }
  // The outputs left to right, each with what its panels leave: the window source's box for
  // it where it tells one (sway's workspace, which gaps shrink on every side alike), grown
  // along each axis to the size layer-shell gives what the panels leave.
  std::vector<Monitor> OutputMonitors() const {
    std::vector<Outputs::Area> areas = outputs.Areas();
    std::sort(areas.begin(), areas.end(), [](const Outputs::Area& a, const Outputs::Area& b) {
      return a.rect.left != b.rect.left ? a.rect.left < b.rect.left : a.rect.top < b.rect.top;
    });
    auto within = [](const RECT& in, const RECT& r) {
      return in.left >= r.left && in.top >= r.top && in.right <= r.right && in.bottom <= r.bottom &&
             in.right > in.left && in.bottom > in.top;
    };
    std::vector<Monitor> monitors;
    for (const Outputs::Area& o : areas) {
      Monitor m{o.rect, o.rect, false};
      for (const RECT& a : walls.WorkAreas()) {
        if (!within(a, o.rect)) continue;
        RECT work = a;
        const int gx = (o.usableWidth - (a.right - a.left)) / 2, gy = (o.usableHeight - (a.bottom - a.top)) / 2;
        if (gx > 0) work.left -= gx, work.right = work.left + o.usableWidth;
        if (gy > 0) work.top -= gy, work.bottom = work.top + o.usableHeight;
        m.work = RECT{std::max(work.left, o.rect.left), std::max(work.top, o.rect.top),
                      std::min(work.right, o.rect.right), std::min(work.bottom, o.rect.bottom)};
        break;
      }
      monitors.push_back(m);
    }
    return monitors;
  }

  bool Wait(std::optional<std::uint64_t> deadline) override {
    // A termination signal goes before any event still queued: the end comes at once.
    if (PendingTerminationSignal()) return true;
    if (!display->DispatchPending()) CompositorGone();
    if (PendingTerminationSignal()) return true;
    Flush();
    if (deadline && *deadline <= Now()) {
      ReadDisplayIfSent();  // a loop that never sleeps still hears the compositor
      return true;
    }
    // What the compositor sends while the next Step is near waits for it: the pointer's motion
    // over the desktop and the frames' callbacks come several times a Step, each wake-up costs
    // more than its event, and nothing the user does needs an answer sooner. While nobody is
    // at an icon or its menu, the answer to a Step's frame, a few ms after it, waits for the
    // next Step of a pattern that steps every 100 ms too.
    const std::uint64_t holdFor = seat.UserAtAnIcon() ? kHoldEventsMs : kHoldFrameAnswersMs;
    const bool hold = deadline && *deadline - Now() <= holdFor;
    if (hold) displayWatch.SetEnabled(false);
    Qt().Sleep(deadline);
    if (hold) {
      displayWatch.SetEnabled(true);
      ReadDisplayIfSent();
    }
    if (!display->DispatchPending()) CompositorGone();
    return true;
  }

  void ReadDisplay() {
    if (!display->ReadAndDispatch()) CompositorGone();
  }
  void ReadDisplayIfSent() {
    pollfd p{display->Fd(), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) ReadDisplay();
  }

  void ReadWalls() {
    walls.Read([this](const std::string& title) { return ownWindows.Titled(title); });
    TellWorkArea();
    // A source that lost its compositor has closed its descriptor, whose number may be reused.
    if (walls.Fd() < 0) wallsWatch.reset();
  }
  void TellWorkArea() {
    if (building) return;  // the building's end tells it
    if (RECT now = WorkArea(); now != workAreaTold) {
      workAreaTold = now;
      events::WorkAreaChanged();
    }
  }
  void SyncWalls() {
    walls.Sync([this](const std::string& title) { return ownWindows.Titled(title); });
  }

  void FillSpans(const std::vector<raster::Span>& spans, COLORREF color) override {
    pixels.FillSpans(spans, PixelOf(color));
  }
  void PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy, int width,
                int height) override {
    pixels.PutImage(clip, x, y, image, sx, sy, width, height);
  }
  void CopyArea(const Region& dst, int dx, int dy) override { pixels.CopyArea(dst, dx, dy); }
  void RepaintBackground(const Region& area) override { pixels.Clear(area); }
  void ReadArea(const RECT& area, Image& out) override { pixels.Read(area, out); }

  // The layer's drawing still wanted (a repaint the program asked for last) goes first.
  void Flush() override {
    SendDesktopFills();
    outputs.Present(pixels.TakeDamage());
    display->Flush();
  }

  // Until every frame sent is shown (the compositor asked for the next), or a second passed:
  // an output that is off asks for none.
  void FinishDrawing() override {
    Flush();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!display->Broken() && std::chrono::steady_clock::now() < until) {
      if (!outputs.Behind()) break;
      pollfd p{display->Fd(), POLLIN, 0};
      if (poll(&p, 1, 50) > 0) display->ReadAndDispatch();
      Flush();
    }
    display->RoundTrip();
  }

  void Beep(UINT) override { bell.Ring(); }
  POINT CursorPos() override { return seat.CursorPos(); }

  bool ScreenSaverActive() override { return !inhibited; }
  void SetScreenSaverActive(bool active) override {
    inhibited = !active;
    if (active) {
      if (idleInhibitor) zwp_idle_inhibitor_v1_destroy(idleInhibitor), idleInhibitor = nullptr;
    } else {
      Inhibit();
    }
    Qt().HoldIdle(!active);
    display->Flush();
  }

  // The compositor's own inhibitor, on the desktop's first surface, where it offers one.
  void Inhibit() {
    LayerSurface* first = outputs.First();
    if (idleInhibitor || !display->IdleInhibit() || !first) return;
    idleInhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(display->IdleInhibit(), first->Surface());
  }

  bool AnotherInstanceRunning() override { return !instance.Claim(); }

  void WindowChanged(HWND hwnd) override {
    Qt().WindowChanged(hwnd);
    display->Flush();
  }

  // The icons, as the Qt desktop asks for them.
  void ShowIcon(HWND hwnd) override { seat.ShowIcon(hwnd); }
  void HideIcon(HWND hwnd) override { seat.HideIcon(hwnd); }
  void ForgetIcon(HWND hwnd) override { seat.ForgetIcon(hwnd); }
  void DropIcons(bool) override { seat.DropIcons(); }
  bool LostAtExit() override {
    display->RoundTrip();  // a compositor that went is found out here, if not before
    return display->Broken() || qt::ConnectionLost();
  }

  [[noreturn]] void CompositorGone() {
    Qt().SessionEnded();
    events::SessionEnded();
  }

  std::unique_ptr<Display> display;  // first made, last gone: every surface lives on it
  OwnQtWindows ownWindows;
  Walls walls;
  Pixels pixels;
  Outputs outputs;
  Seat seat;
  qt::FdWatch displayWatch;
  std::unique_ptr<qt::FdWatch> wallsWatch;
  RECT workAreaTold{};  // the work area the layer last heard of
  bool inhibited = false;
  zwp_idle_inhibitor_v1* idleInhibitor = nullptr;
  InstanceLock instance;
  Bell bell;
  bool saidNoWallpaper = false;
  bool building = false, buildAgain = false;
};

WaylandBackend* installed = nullptr;

WaylandBackend::~WaylandBackend() {
  if (installed == this) installed = nullptr;
  Qt().Drop();
  if (idleInhibitor) zwp_idle_inhibitor_v1_destroy(idleInhibitor);
  outputs.Clear();
}

}  // namespace

bool Install(std::string& why) {
  qt::BeginInstall();
  installed = nullptr;
  std::unique_ptr<Display> display = Display::Connect(why);
  if (!display) return false;
  qt::StartQt("wayland");
  std::string noWalls;
  std::unique_ptr<WindowSource> source = OpenWindowSource(noWalls);
  // KWin tells no environment variable; it is on the session bus.
  if (!source) source = OpenKWinWindows(noWalls);
  if (!source) std::fprintf(stderr, "fennimaw: %s\n", noWalls.c_str());
  auto backend = std::make_unique<WaylandBackend>(std::move(display), std::move(source));
  WaylandBackend* raw = backend.get();
  qt::FinishInstall(std::move(backend));
  installed = raw;
  // The windows enter the layer only now that a backend stands behind it.
  raw->SyncWalls();
  return true;
}

std::int64_t DamagedPixels() { return installed ? installed->outputs.DamagedPixels() : 0; }

}  // namespace win::wayland
