// The wayland backend: the layer's Backend on a Wayland compositor with layer-shell. The
// desktop is one bottom-layer surface per output (just above the wallpaper), anchored to
// every edge and spanning under panels, shown from the desktop picture (wayland_pixels.cpp)
// through two buffers each (wayland_layer_surface.cpp); the walls come from the compositor's window source
// (wayland_walls.cpp); the icon is a subsurface of the desktop surface it lies on
// (wayland_icon.cpp), its menu a popup of that surface (wayland_menu.cpp); dialogs,
// message boxes and the colour chooser are Qt's (win/qt) on Qt's own connection.
// Invariant: a wait sleeps in Qt's event loop until its deadline, compositor input, window
// news, a Qt event or a termination signal, and never with events read but not dispatched.
#include "win/wayland/wayland.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "win/qt/idle_inhibitor.h"
#include "win/qt/native_windows.h"
#include "win/qt/qt_application.h"
#include "win/qt/qt_dialogs.h"
#include "win/qt/qt_look.h"
#include "win/qt/qt_message_box.h"
#include "win/qt/signal_wakeup.h"
#include "win/wayland/compositor_windows.h"
#include "win/wayland/wayland_bell.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_icon.h"
#include "win/wayland/wayland_instance.h"
#include "win/wayland/wayland_layer_surface.h"
#include "win/wayland/wayland_pixels.h"
#include "win/wayland/wayland_screencopy.h"
#include "win/wayland/wayland_walls.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "win/wayland/layer_shell_protocol.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>

namespace win::wayland {

namespace {

// How near (ms) the next Step may be for the compositor's news to wait for it while nobody is
// at an icon: long enough that the answer to one Step's frame waits for the next even where
// Steps come every 100 ms, and no longer than a click on the bare desktop may wait.
constexpr std::uint64_t kHoldFrameAnswersMs = 100;

using qt::IdleInhibitor;
using qt::MessageBoxes;
using qt::ProcessEnding;
using qt::QtDialogs;

// Off the desktop: where the cursor is said to be while it is over a window or no output.
constexpr POINT kNotOnDesktop{-1, -1};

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

struct Background {
  RECT rect{};  // desktop coordinates
  std::unique_ptr<LayerSurface> surface;
  // Where it takes the pointer, as last set: everywhere, or `input` (surface-local).
  bool inputSet = false;
  bool wholeInput = false;
  Region input;
};

class WaylandBackend final : public Backend {
 public:
  WaylandBackend(std::unique_ptr<Display> d, std::unique_ptr<WindowSource> source)
      : display(std::move(d)), walls(std::move(source)), start(std::chrono::steady_clock::now()) {
    dialogs = std::make_unique<QtDialogs>(ownWindows);
    boxes = std::make_unique<MessageBoxes>(ownWindows);
    dialogs->SetIcons(QtDialogs::Icons{[](HWND) -> QWindow* { return nullptr; },
                                       [this](HWND hwnd, bool show) { StandInIcon(hwnd, show); }});
    display->OnOutputsChanged([this] { OutputsChanged(); });
    BuildDesktop();
    waitTimer.setSingleShot(true);
    waitTimer.setTimerType(Qt::PreciseTimer);
    displayNotifier = std::make_unique<QSocketNotifier>(display->Fd(), QSocketNotifier::Read);
    QObject::connect(displayNotifier.get(), &QSocketNotifier::activated, [this] { ReadDisplay(); });
    if (walls.Fd() >= 0) {
      wallsNotifier = std::make_unique<QSocketNotifier>(walls.Fd(), QSocketNotifier::Read);
      QObject::connect(wallsNotifier.get(), &QSocketNotifier::activated, [this] { ReadWalls(); });
    }
  }

  ~WaylandBackend() override;

  void DropWidgets() {
    if (ProcessEnding()) (void)dialogs.release();  // Qt may be half torn down at exit
    dialogs.reset();
    icons.clear();
    boxes->DropAll(ProcessEnding());
    dbusInhibitor.Uninhibit();
  }

  // The desktop: the outputs' bounding box, a background surface on each.
  void BuildDesktop() {
    for (auto& [hwnd, icon] : icons) icon->Hide();  // each lies on a desktop surface
    backgrounds.clear();
    layout = display->Layout();
    pixels.Resize(layout.right - layout.left, layout.bottom - layout.top);
    for (auto& o : display->Outputs()) {
      if (!o->known || IsRectEmpty(&o->rect)) continue;
      Background b;
      b.rect = o->rect;
      OffsetRect(&b.rect, -layout.left, -layout.top);
      LayerRole role;
      // The bottom layer, not the background: a compositor may stack a later surface of
      // one layer under the earlier ones (sway does), and the wallpaper's client is earlier.
      role.layer = ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
      role.anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
      role.exclusiveZone = -1;
      role.keyboard = KeyboardOnClick();
      role.output = o->output;
      role.name = "fennimaw-desktop";
      RECT at = b.rect;
      b.surface = std::make_unique<LayerSurface>(display_(), role, [this, at](std::uint32_t* px, int stride, const RECT& r, bool zeroed) {
        pixels.CopyOut(px, stride, r, at.left, at.top, zeroed);
      });
      SurfaceInput in;
      in.enter = [this, at](int x, int y) { PointerAt(POINT{at.left + x, at.top + y}); };
      in.motion = in.enter;
      in.leave = [this] { cursor = kNotOnDesktop; };
      in.leftButton = [this](std::uint32_t time, bool pressed) { Button(time, pressed); };
      in.keyboard = [this](bool on) { KeyboardMoved(on); };
      in.key = [this](xkb_keysym_t symbol) {
        if (keyed) keyed->Key(symbol);
      };
      display->Listen(b.surface->Surface(), std::move(in));
      backgrounds.push_back(std::move(b));
    }
    UpdateInputRegions();
    // Configured, and shown transparent, before the wallpaper is read and anything drawn.
    for (int i = 0; i < 50 && !AllConfigured(); ++i)
      if (!display->RoundTrip()) break;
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

  Display& display_() { return *display; }

  bool AllConfigured() const {
    for (auto& b : backgrounds)
      if (!b.surface->Configured()) return false;
    return true;
  }

  void OutputsChanged() {
    BuildDesktop();
    for (auto& [hwnd, icon] : icons) WindowChanged(hwnd);
    events::DesktopResized();
    events::WorkAreaChanged();
    SyncWalls();
  }

  // The background takes the pointer only while something reads it: the cursor (the block
  // game), an icon's Move that follows it anywhere, or an icon with the keyboard, which a
  // click elsewhere on the desktop takes away.
  // Else it takes the pointer on the icons' covers alone, for the icons.
  void UpdateInputRegions() {
    const bool wanted = pointerWanted || capturing || keyed;
    for (auto& b : backgrounds) {
      Region covers;
      if (!wanted) {
        for (auto& [hwnd, icon] : icons)
          if (icon->On() == b.surface.get()) covers.Union(icon->Cover());
        covers.Translate(-b.rect.left, -b.rect.top);
      }
      if (b.inputSet && b.wholeInput == wanted && b.input.Equals(covers)) continue;
      b.inputSet = true;
      b.wholeInput = wanted;
      b.input = covers;
      b.surface->SetInputRegion(wanted ? nullptr : &b.input);
    }
  }

  // The pointer on an icon, a button held on one, an icon's menu up or the keyboard at one.
  bool UserAtAnIcon() const {
    if (capturing || pressedIcon || keyed || IconAt(cursor)) return true;
    for (auto& [hwnd, icon] : icons)
      if (icon->MenuUp()) return true;
    return false;
  }

  // The icon whose cover holds `at`, else null.
  Icon* IconAt(POINT at) const {
    for (auto& [hwnd, icon] : icons)
      if (icon->Cover().Contains(at.x, at.y)) return icon.get();
    return nullptr;
  }

  // A Move takes every click; else a press on an icon is the icon's with its release; a
  // press elsewhere is a click off the icons. A click of ours beside an icon's menu (the
  // compositor dismisses it only for others') takes the menu down and is nothing more.
  void Button(std::uint32_t time, bool pressed) {
    if (capturing) {
      if (pressed) capturing->Input().ButtonDown(cursor, time);
      else capturing->Input().ButtonUp(cursor);
      return;
    }
    if (!pressed) {
      if (Icon* icon = pressedIcon) pressedIcon = nullptr, icon->Button(cursor, time, false);
      return;
    }
    bool menuWasUp = false;
    for (auto& [hwnd, icon] : icons) menuWasUp = icon->CloseMenu() || menuWasUp;
    Icon* at = IconAt(cursor);
    if (!at) ClickedOffIcons();
    if (menuWasUp) return;
    pressedIcon = at;
    if (at) at->Button(cursor, time, true);
  }

  // A click on a desktop surface gives it the keyboard (layer-shell's on_demand), so that a
  // click on the icon it holds lets Enter reach the icon; compositors without it give none.
  std::uint32_t KeyboardOnClick() const {
    return display->KeyboardOnDemand() ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                       : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
  }

  // A click on an icon: the keyboard, which the compositor gives the surface holding it, is
  // the icon's until a click elsewhere or a window takes it.
  void IconClicked(Icon* icon) {
    if (keyed == icon || !display->KeyboardOnDemand()) return;
    Icon* was = keyed;
    keyed = icon;
    if (was) was->Render();
    icon->Render();
    UpdateInputRegions();
  }

  // A click on the bare desktop: no icon has the keyboard. (The desktop keeps it, as a click
  // on the desktop takes it from the windows: sway gives it back to none of them.)
  void ClickedOffIcons() {
    Icon* was = keyed;
    keyed = nullptr;
    if (was) was->Render();
    UpdateInputRegions();
  }

  // The keyboard came to a desktop surface or left it (for a window): the icon shows whether
  // it has it.
  void KeyboardMoved(bool on) {
    if (!on) keyed = nullptr;
    for (auto& [hwnd, icon] : icons) icon->Render();
    UpdateInputRegions();
  }

  void PointerAt(POINT at) {
    cursor = at;
    if (capturing) capturing->Input().Motion(at);
    else if (pressedIcon) pressedIcon->Motion(at);
    else if (Icon* icon = IconAt(at)) icon->Motion(at);
  }

  RECT ScreenRect() const override { return RECT{0, 0, pixels.Width(), pixels.Height()}; }
  // Where the compositor tells what its panels keep, the icons lie along the bottom of what
  // the output at the desktop's bottom-left leaves; elsewhere along the desktop's bottom.
  RECT WorkArea() const override {
    const RECT screen = ScreenRect();
    const RECT* chosen = nullptr;
    for (const RECT& a : walls.WorkAreas())
      if (!chosen || a.left < chosen->left || (a.left == chosen->left && a.bottom > chosen->bottom)) chosen = &a;
    if (!chosen) return screen;
    RECT area{std::max(chosen->left, screen.left), std::max(chosen->top, screen.top),
              std::min(chosen->right, screen.right), std::min(chosen->bottom, screen.bottom)};
    return area.right > area.left && area.bottom > area.top ? area : screen;
  }

  std::uint64_t Now() override {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
  }
  long TimeOfDaySeconds() override { return static_cast<long>(std::time(nullptr)); }

  bool Wait(std::optional<std::uint64_t> deadline) override {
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
    const std::uint64_t holdFor = UserAtAnIcon() ? kHoldEventsMs : kHoldFrameAnswersMs;
    const bool hold = deadline && *deadline - Now() <= holdFor;
    if (hold) displayNotifier->setEnabled(false);
    if (deadline) waitTimer.start(int(std::min<std::uint64_t>(*deadline - Now(), 1u << 30)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    waitTimer.stop();
    if (hold) {
      displayNotifier->setEnabled(true);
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
    if (RECT now = WorkArea(); now != workAreaTold) {
      workAreaTold = now;
      events::WorkAreaChanged();
    }
    // A source that lost its compositor has closed its descriptor, whose number may be reused.
    if (walls.Fd() < 0) wallsNotifier.reset();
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

  void Flush() override {
    Region damage = pixels.TakeDamage();
    for (auto& b : backgrounds) {
      Region part = damage;
      part.Intersect(Region(b.rect));
      part.Translate(-b.rect.left, -b.rect.top);
      b.surface->Damage(part);
      b.surface->Present();
    }
    display->Flush();
  }

  // Until every frame sent is shown (the compositor asked for the next), or a second passed:
  // an output that is off asks for none.
  void FinishDrawing() override {
    Flush();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!display->Broken() && std::chrono::steady_clock::now() < until) {
      bool behind = false;
      for (auto& b : backgrounds) behind = behind || b.surface->Behind();
      if (!behind) break;
      pollfd p{display->Fd(), POLLIN, 0};
      if (poll(&p, 1, 50) > 0) display->ReadAndDispatch();
      Flush();
    }
    display->RoundTrip();
  }

  void Beep(UINT) override { bell.Ring(); }

  POINT CursorPos() override {
    if (!pointerWanted) {
      pointerWanted = true;
      UpdateInputRegions();
      display->RoundTrip();  // the enter that tells where it is
    }
    return cursor;
  }

  bool ScreenSaverActive() override { return !inhibited; }
  void SetScreenSaverActive(bool active) override {
    inhibited = !active;
    if (active) {
      if (idleInhibitor) zwp_idle_inhibitor_v1_destroy(idleInhibitor), idleInhibitor = nullptr;
      dbusInhibitor.Uninhibit();
    } else {
      Inhibit();
      dbusInhibitor.Inhibit();
    }
    display->Flush();
  }

  // The compositor's own inhibitor, on the desktop's first surface, where it offers one.
  void Inhibit() {
    if (idleInhibitor || !display->IdleInhibit() || backgrounds.empty()) return;
    idleInhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(display->IdleInhibit(),
                                                                 backgrounds.front().surface->Surface());
  }

  bool AnotherInstanceRunning() override { return !instance.Claim(); }

  void ShowMessageBox(HWND box, const std::string& text, const std::string& caption, UINT flags,
                      std::function<void(int)> done) override {
    boxes->Show(box, text, caption, flags, std::move(done));
  }
  void DialogOpened(HWND dialog) override { dialogs->Opened(dialog); }
  void DialogClosing(HWND dialog) override { dialogs->Closing(dialog); }
  void ShowColorChooser(HWND box, COLORREF initial, const std::array<COLORREF, 16>& custom,
                        std::function<void(const ColorChoice&)> done) override {
    dialogs->ShowColorChooser(box, initial, custom, std::move(done));
  }

  void WindowChanged(HWND hwnd) override {
    if (dialogs && dialogs->Changed(hwnd)) return;
    WindowObject* w = FindWindow(hwnd);
    if (!w || w->foreign || w->desktop || w->child || boxes->Shows(hwnd)) return;
    if (w->visible && w->minimized) {
      ShowIconOf(hwnd);
    } else if (auto it = icons.find(hwnd); it != icons.end()) {
      if (capturing == it->second.get()) Capture(nullptr, false);
      if (keyed == it->second.get()) keyed = nullptr;
      if (pressedIcon == it->second.get()) pressedIcon = nullptr;
      it->second->Hide();
    }
    display->Flush();
  }

  void ShowIconOf(HWND hwnd) {
    auto it = icons.find(hwnd);
    if (it == icons.end()) {
      auto icon = std::make_unique<Icon>(
          *display, hwnd, [this](POINT at, RECT& rect) { return DesktopAt(at, rect); },
          [this] { return CursorPos(); },
          [this](Icon* icon, bool capture) { Capture(icon, capture); });
      icon->restoreMinimised = [this] { return dialogs && dialogs->RestoreMinimised(); };
      icon->clicked = [this](Icon* icon) { IconClicked(icon); };
      icon->coverChanged = [this] { UpdateInputRegions(); };
      icon->keyed = [this](const Icon* icon) { return keyed == icon; };
      it = icons.emplace(hwnd, std::move(icon)).first;
    }
    it->second->Update();
  }

  // The desktop surface holding `at`, else the first.
  LayerSurface* DesktopAt(POINT at, RECT& rect) {
    Background* found = backgrounds.empty() ? nullptr : &backgrounds.front();
    for (auto& b : backgrounds)
      if (PtInRect(&b.rect, at)) {
        found = &b;
        break;
      }
    if (!found) return nullptr;
    rect = found->rect;
    return found->surface.get();
  }

  void StandInIcon(HWND hwnd, bool show) {
    WindowObject* w = FindWindow(hwnd);
    if (!w) return;
    if (show) ShowIconOf(hwnd);
    else if (!(w->visible && w->minimized)) WindowChanged(hwnd);
  }

  void Capture(Icon* icon, bool capture) {
    capturing = capture ? icon : nullptr;
    UpdateInputRegions();
  }

  void WindowDestroyed(HWND hwnd) override {
    if (dialogs) dialogs->Destroyed(hwnd);
    if (auto it = icons.find(hwnd); it != icons.end()) {
      if (capturing == it->second.get()) Capture(nullptr, false);
      if (keyed == it->second.get()) keyed = nullptr;
      if (pressedIcon == it->second.get()) pressedIcon = nullptr;
      icons.erase(it);
      UpdateInputRegions();
    }
    boxes->Forget(hwnd);
  }

  [[noreturn]] void CompositorGone() {
    sessionEnded = true;
    events::SessionEnded();
  }

  std::unique_ptr<Display> display;  // first made, last gone: every surface lives on it
  OwnQtWindows ownWindows;
  std::unique_ptr<QtDialogs> dialogs;
  std::unique_ptr<MessageBoxes> boxes;
  Walls walls;
  std::chrono::steady_clock::time_point start;
  RECT layout{};  // the outputs' bounding box in the compositor's layout
  Pixels pixels;
  std::vector<Background> backgrounds;
  std::map<HWND, std::unique_ptr<Icon>, HandleLess> icons;
  Icon* capturing = nullptr;  // the icon a Move is under way for
  Icon* keyed = nullptr;      // the icon last clicked, whose keys the desktop hands on
  Icon* pressedIcon = nullptr;  // the icon a press went to, until its release
  std::unique_ptr<QSocketNotifier> displayNotifier;
  QTimer waitTimer;
  RECT workAreaTold{};  // the work area the layer last heard of  // one for every wait: making a timer each time costs more than the wait
  std::unique_ptr<QSocketNotifier> wallsNotifier;
  POINT cursor = kNotOnDesktop;
  bool pointerWanted = false;
  bool inhibited = false;
  zwp_idle_inhibitor_v1* idleInhibitor = nullptr;
  IdleInhibitor dbusInhibitor;
  InstanceLock instance;
  Bell bell;
  bool saidNoWallpaper = false;
  bool sessionEnded = false;
};

WaylandBackend* installed = nullptr;

WaylandBackend::~WaylandBackend() {
  if (installed == this) installed = nullptr;
  DropWidgets();
  if (idleInhibitor) zwp_idle_inhibitor_v1_destroy(idleInhibitor);
  backgrounds.clear();
}

// When the compositor goes, or Qt's connection to it breaks, Qt ends the process: the
// program's shut-down runs first, as far as it can, and the process ends with 0.
void GuardQtExit() {
  WaylandBackend* b = installed;
  if (!b || b->sessionEnded) return;
  b->display->RoundTrip();  // a compositor that went is found out here, if not before
  if (!b->display->Broken() && !qt::ConnectionLost()) return;
  b->sessionEnded = true;
  events::SessionEndedDuringExit();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

bool Install(std::string& why) {
  std::signal(SIGPIPE, SIG_IGN);
  ResetLayer();
  installed = nullptr;
  std::unique_ptr<Display> display = Display::Connect(why);
  if (!display) return false;
  qt::Application("wayland", GuardQtExit);
  qt::InstallWakingSignals();
  std::string noWalls;
  std::unique_ptr<WindowSource> source = OpenWindowSource(noWalls);
  if (!source) std::fprintf(stderr, "fennimaw: %s\n", noWalls.c_str());
  auto backend = std::make_unique<WaylandBackend>(std::move(display), std::move(source));
  WaylandBackend* raw = backend.get();
  InstallBackend(std::move(backend));
  installed = raw;
  // The windows enter the layer only now that a backend stands behind it.
  raw->SyncWalls();
  return true;
}

std::int64_t DamagedPixels() {
  std::int64_t pixels = 0;
  if (installed)
    for (const Background& b : installed->backgrounds) pixels += b.surface->DamagedPixels();
  return pixels;
}

}  // namespace win::wayland
