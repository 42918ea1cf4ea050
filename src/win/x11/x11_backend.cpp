// The x11 backend: the layer's Backend on a real X display. Pixels and the window list are
// the X desktop's (x11_desktop.cpp and its x11_*.cpp parts, xcb only); this file holds the
// backend itself: the event loop that carries every wait, the termination signals (win/qt) that wake
// it, the program's icons and boxes as they come and go (x11_icon.cpp, win/qt),
// and the session's end when either X connection breaks. Invariant: a wait sleeps in Qt's
// event loop until its deadline, X input (held back while the next Step is near), a Qt event
// or a termination signal, and never returns with X events left unread.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include "win/qt/idle_inhibitor.h"
#include "win/qt/native_windows.h"
#include "win/qt/qt_application.h"
#include "win/qt/qt_dialogs.h"
#include "win/qt/qt_message_box.h"
#include "win/qt/signal_wakeup.h"
#include "win/x11/qt_application.h"
#include "win/x11/window_embed.h"
#include "win/x11/x11.h"
#include "win/x11/x11_counts.h"
#include "win/x11/x11_desktop.h"
#include "win/x11/x11_icon.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace win::x11 {

namespace {

using qt::IdleInhibitor;
using qt::MessageBoxes;
using qt::ProcessEnding;
using qt::QtDialogs;

// The Qt windows' register of native windows is the X desktop's own.
class OwnXWindows final : public qt::NativeWindows {
 public:
  explicit OwnXWindows(Desktop& desktop) : desktop_(desktop) {}
  void AddOwnWindow(std::uint32_t id, HWND hwnd) override { desktop_.AddOwnWindow(id, hwnd); }
  void RemoveOwnWindow(std::uint32_t id) override { desktop_.RemoveOwnWindow(id); }

 private:
  Desktop& desktop_;
};

class X11Backend final : public Backend {
 public:
  explicit X11Backend(std::unique_ptr<Desktop> d)
      : desktop(std::move(d)), ownWindows(*desktop), start(std::chrono::steady_clock::now()) {
    dialogs = std::make_unique<QtDialogs>(ownWindows);
    boxes = std::make_unique<MessageBoxes>(ownWindows);
    if (desktop->UsesWindow()) surfaceParent = QWindow::fromWinId(WId(desktop->Surface()));
    dialogs->SetIcons(QtDialogs::Icons{
        [this](HWND hwnd) -> QWindow* {
          auto it = icons.find(hwnd);
          return it != icons.end() ? static_cast<QWindow*>(it->second.get()) : nullptr;
        },
        [this](HWND hwnd, bool show) { StandInIcon(hwnd, show); }});
    wakeTimer.setSingleShot(true);
    wakeTimer.setTimerType(Qt::PreciseTimer);
    xNotifier = std::make_unique<QSocketNotifier>(desktop->Fd(), QSocketNotifier::Read);
    QObject::connect(xNotifier.get(), &QSocketNotifier::activated, [this] { ReadX(); });
  }

  ~X11Backend() override;

  void DropWidgets() {
    if (ProcessEnding()) {
      // At exit Qt may be half torn down: the server drops the windows with the connection.
      for (auto& [hwnd, icon] : icons) (void)icon.release();
      for (auto& icon : orphans) (void)icon.release();
      surfaceParent = nullptr;
      (void)dialogs.release();
    }
    dialogs.reset();
    icons.clear();
    // Deleting an orphan would ask the server to destroy a window that is gone.
    for (auto& icon : orphans) (void)icon.release();
    orphans.clear();
    delete surfaceParent;  // a foreign window's stand-in: the window itself stays
    surfaceParent = nullptr;
    boxes->DropAll(ProcessEnding());
    inhibitor.Uninhibit();
  }

  RECT ScreenRect() const override { return desktop->ScreenRect(); }

  std::uint64_t Now() override {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
  }

  long TimeOfDaySeconds() override { return static_cast<long>(std::time(nullptr)); }

  bool Wait(std::optional<std::uint64_t> deadline) override {
    // What came in with a reply during the Step; the socket itself is read after the sleep,
    // or now when there is to be none (a loop that never sleeps still hears the server).
    if (ReadX(true)) return true;
    if (PendingTerminationSignal()) return true;
    if (deadline && *deadline <= Now()) {
      ReadX();
      return true;
    }
    // A Step that read the cursor will read it again: its query goes out with this Step's
    // drawing, and its answer comes in while the loop sleeps.
    if (pointerWanted && deadline) {
      pointerWanted = false;
      desktop->PrefetchPointer();
    }
    desktop->Flush();
    // While the next Step is near, what the server sends (that answer, the window list's news)
    // waits for it: each wake-up costs more than its event, and none needs an answer sooner.
    // Left as it is after the wait: a pattern's every wait is such a wait.
    xNotifier->setEnabled(!(deadline && *deadline - Now() <= kHoldEventsMs));
    // One timer for every wait: making a timer object each time costs more than the wait.
    if (deadline) wakeTimer.start(int(std::min<std::uint64_t>(*deadline - Now(), 1u << 30)));
    MeterSleep(desktop->Counts());
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    wakeTimer.stop();
    ReadX();
    return true;
  }

  void FillSpans(const std::vector<raster::Span>& spans, COLORREF color) override {
    desktop->FillSpans(spans, color);
  }
  void PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy, int width,
                int height) override {
    desktop->PutImage(clip, x, y, image, sx, sy, width, height);
  }
  void CopyArea(const Region& dst, int dx, int dy) override { desktop->CopyArea(dst, dx, dy); }
  void RepaintBackground(const Region& area) override { desktop->RepaintBackground(area); }
  void ReadArea(const RECT& area, Image& out) override { desktop->ReadArea(area, out); }
  void Flush() override { desktop->Flush(); }
  void FinishDrawing() override {
    desktop->Flush();
    if (!desktop->Broken()) desktop->RoundTrip();
  }

  void Beep(UINT) override { desktop->Bell(); }
  POINT CursorPos() override {
    pointerWanted = true;
    return desktop->Pointer();
  }
  bool ScreenSaverActive() override { return desktop->ScreenSaverTimeoutSet(); }

  void SetScreenSaverActive(bool active) override {
    desktop->SuspendScreenSaver(!active);
    if (active) inhibitor.Uninhibit();
    else inhibitor.Inhibit();
  }

  bool AnotherInstanceRunning() override {
    if (!instanceDecided) {
      anotherInstance = !desktop->ClaimInstance();
      instanceDecided = true;
    }
    return anotherInstance;
  }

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
  void WindowChanged(HWND hwnd) override;
  // The icon shown for `hwnd` while a window manager keeps its dialogs minimised, whatever
  // the window's own state; hidden again only where that state does not show it.
  void StandInIcon(HWND hwnd, bool show);
  void ShowIconOf(HWND hwnd);
  void WindowDestroyed(HWND hwnd) override;
  void IconTampered(HWND hwnd, std::uint32_t id, Desktop::OwnWindowChange change, const RECT& now);
  RECT WorkArea() const override { return desktop->WorkArea(); }
  std::vector<Monitor> Monitors() const override {
    std::vector<Monitor> monitors;
    for (const MonitorArea& m : desktop->Monitors()) monitors.push_back(Monitor{m.area, m.work, m.primary});
    return monitors;
  }
  void TimerDispatched(HWND, UINT) override { MeterStep(desktop->Counts()); }

  // Reads what the X connection has; the server gone means the session ends.
  bool ReadX(bool queuedOnly = false) {
    bool any = desktop->ProcessEvents(queuedOnly);
    if (desktop->Broken()) ServerGone();
    return any;
  }

  [[noreturn]] void ServerGone() {
    sessionEnded = true;
    events::SessionEnded();
  }

  std::unique_ptr<Desktop> desktop;
  OwnXWindows ownWindows;
  std::unique_ptr<QtDialogs> dialogs;  // before the desktop it registers windows with goes
  std::chrono::steady_clock::time_point start;
  QTimer wakeTimer;
  std::unique_ptr<QSocketNotifier> xNotifier;
  std::map<HWND, std::unique_ptr<IconWindow>, HandleLess> icons;
  std::vector<std::unique_ptr<IconWindow>> orphans;  // icons whose native window another client destroyed
  QWindow* surfaceParent = nullptr;  // the desktop's window, with --window: the icons lie in it
  std::unique_ptr<MessageBoxes> boxes;
  bool instanceDecided = false;
  bool anotherInstance = false;
  IdleInhibitor inhibitor;
  bool sessionEnded = false;
  bool pointerWanted = false;  // the last Step read the cursor
};

// The backend while it is installed; the exit guard below needs to find it.
X11Backend* installed = nullptr;

X11Backend::~X11Backend() {
  if (installed == this) installed = nullptr;
  DropWidgets();
}

















void X11Backend::WindowChanged(HWND hwnd) {
  if (dialogs && dialogs->Changed(hwnd)) return;
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->foreign || w->desktop || w->child || boxes->Shows(hwnd)) return;
  auto it = icons.find(hwnd);
  if (w->visible && w->minimized) {
    ShowIconOf(hwnd);
  } else if (it != icons.end() && it->second->isVisible()) {
    desktop->RemoveOwnWindow(it->second->Id());
    it->second->hide();
  }
}

// Another client destroyed, unmapped or moved the icon: while the icon should show, it comes
// back where the layer has it, so the program is never out of the user's reach.
void X11Backend::IconTampered(HWND hwnd, std::uint32_t id, Desktop::OwnWindowChange change,
                              const RECT& now) {
  auto it = icons.find(hwnd);
  if (it == icons.end() || it->second->Id() != id) return;
  WindowObject* w = FindWindow(hwnd);
  bool shows = w && w->visible && w->minimized;
  switch (change) {
    case Desktop::OwnWindowChange::Destroyed:
      // Qt's window object outlives its native window; it is set aside, never touched again.
      desktop->RemoveOwnWindow(id);
      it->second->Orphan();
      orphans.push_back(std::move(it->second));
      icons.erase(it);
      if (shows) WindowChanged(hwnd);
      return;
    case Desktop::OwnWindowChange::Unmapped:
    case Desktop::OwnWindowChange::Moved: {
      if (!shows || !it->second->isVisible()) return;
      RECT frame = IconFrameRect(*w);
      if (change == Desktop::OwnWindowChange::Moved && now.left == frame.left && now.top == frame.top)
        return;
      desktop->RestoreOwnWindow(id, frame);
      return;
    }
  }
}

void X11Backend::ShowIconOf(HWND hwnd) {
  auto it = icons.find(hwnd);
  if (it == icons.end()) {
    it = icons.emplace(hwnd, std::make_unique<IconWindow>(*desktop, surfaceParent, hwnd)).first;
    it->second->SetRestoreMinimised([this] { return dialogs && dialogs->RestoreMinimised(); });
  }
  IconWindow& icon = *it->second;
  icon.Update();
  if (!icon.isVisible()) {
    // Watched before it maps: another client may act on it the moment it shows.
    std::uint32_t id = icon.Id();
    desktop->AddOwnWindow(id, hwnd);
    desktop->WatchOwnWindow(id, [this, hwnd](std::uint32_t id, Desktop::OwnWindowChange change,
                                             const RECT& now) { IconTampered(hwnd, id, change, now); });
    // Put in its place before it maps, on our connection ahead of Qt's map: windows restacked
    // while it was hidden may lie over its old place, and mapped there it would take no click
    // until the next restack.
    desktop->PlaceAboveSurface(id);
    desktop->RoundTrip();
    icon.show();
    QApplication::sync();
    desktop->PlaceAboveSurface(id);
  }
}

void X11Backend::StandInIcon(HWND hwnd, bool show) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return;
  if (show) ShowIconOf(hwnd);
  else if (!(w->visible && w->minimized)) WindowChanged(hwnd);
}

void X11Backend::WindowDestroyed(HWND hwnd) {
  if (dialogs) dialogs->Destroyed(hwnd);
  if (auto it = icons.find(hwnd); it != icons.end()) {
    desktop->RemoveOwnWindow(it->second->Id());
    icons.erase(it);
  }
  boxes->Forget(hwnd);
}



// Qt ends the process with exit(1) when its own X connection breaks. Whichever of the two
// connections is gone (the server with both, or Qt's alone), this turns that ending into the
// session's end: the program's shut-down runs as far as it can, and the process ends with 0.
void GuardQtExit() {
  X11Backend* b = installed;
  if (!b || b->sessionEnded) return;
  b->desktop->Flush();
  b->desktop->RoundTrip();
  const bool serverGone = b->desktop->Broken();
  if (!serverGone && !QtConnectionBroken()) return;
  b->sessionEnded = true;
  events::SessionEndedDuringExit();
  if (!serverGone) {
    // Our own connection still draws: the desktop is repainted where the pattern was, and
    // where Qt's windows were (they went with its connection, and a Step may have drawn
    // there since). Clearing the surface never paints over a window. A round trip, not a
    // flush: the server drops what a closed connection had not yet had done.
    b->desktop->RepaintBackground(Region(b->desktop->ScreenRect()));
  }
  FinishDesktop();
  std::fflush(nullptr);
  _exit(0);
}


}  // namespace

static bool InstallOn(SurfaceChoice choice, int windowWidth, int windowHeight, std::string& why) {
  // Writing to a server that has gone must end the session in order, not by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  ResetLayer();
  installed = nullptr;
  // Our own connection first: without a display Qt would abort instead of telling why.
  std::unique_ptr<Desktop> desktop = Desktop::Open(choice, why, windowWidth, windowHeight);
  if (!desktop) return false;
  qt::Application("xcb", GuardQtExit);
  EmbedTopLevelWidgets(desktop->UsesWindow() ? desktop->Surface() : 0);
  qt::InstallWakingSignals();
  StartCostMeter();
  auto backend = std::make_unique<X11Backend>(std::move(desktop));
  X11Backend* raw = backend.get();
  InstallBackend(std::move(backend));
  installed = raw;
  // The window list enters the layer only now that a backend stands behind it.
  raw->desktop->ProcessEvents();
  return true;
}

bool Install(const std::string& surface, std::string& why) {
  SurfaceChoice choice = surface == "root"      ? SurfaceChoice::Root
                         : surface == "overlay" ? SurfaceChoice::Overlay
                                                : SurfaceChoice::Automatic;
  return InstallOn(choice, 0, 0, why);
}

bool InstallInWindow(int width, int height, std::string& why) {
  return InstallOn(SurfaceChoice::Window, width, height, why);
}

bool UsesOverlay() { return installed && installed->desktop->UsesOverlay(); }
bool UsesWindow() { return installed && installed->desktop->UsesWindow(); }
unsigned SurfaceWindow() { return installed ? installed->desktop->Surface() : 0; }
void RoundTrip() {
  if (installed) installed->desktop->RoundTrip();
}
unsigned long long BlockingWaits() { return installed ? installed->desktop->Counts().blockingWaits : 0; }

}  // namespace win::x11
