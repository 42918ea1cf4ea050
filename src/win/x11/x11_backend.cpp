// The x11 backend: the layer's Backend on a real X display. Pixels and the window list are
// the X desktop's (x11_desktop.cpp and its x11_*.cpp parts, xcb only); the Qt windows, the
// clock, the wait in Qt's event loop and the exit guard are the Qt desktop's (win/qt); this
// file joins them: the wait, which holds back the X input known to be coming while the next
// Step is near and reads the socket only when it has something, the icons' native windows as
// they come and go (x11_icon.cpp), and the session's end when either X connection breaks.
// Invariant: a wait never returns with X events left unread.
#include <QApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include "win/qt/native_windows.h"
#include "win/qt/qt_desktop.h"
#include "win/x11/qt_connection.h"
#include "win/x11/colormap_widgets.h"
#include "win/x11/window_embed.h"
#include "win/x11/x11.h"

#include "win/qt/qt_icon_title.h"
#include "win/x11/x11_counts.h"
#include "win/x11/x11_desktop.h"
#include "win/x11/x11_icon.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"

#include <map>

namespace win::x11 {

namespace {

// The Qt windows' register of native windows is the X desktop's own.
class OwnXWindows final : public qt::NativeWindows {
 public:
  explicit OwnXWindows(Desktop& desktop) : desktop_(desktop) {}
  void AddOwnWindow(std::uint32_t id, HWND hwnd) override { desktop_.AddOwnWindow(id, hwnd); }
  void RemoveOwnWindow(std::uint32_t id) override { desktop_.RemoveOwnWindow(id); }

 private:
  Desktop& desktop_;
};

class X11Backend final : public qt::QtBackend {
 public:
  explicit X11Backend(std::unique_ptr<Desktop> d)
      : desktop(std::move(d)),
        ownWindows(*desktop),
        xWatch(desktop->Fd(), [this] { newsHeard |= ReadX(); }) {
    UseQtDesktop(ownWindows);
    if (desktop->UsesWindow()) surfaceParent = QWindow::fromWinId(WId(desktop->Surface()));
  }

  ~X11Backend() override;

  RECT ScreenRect() const override { return desktop->ScreenRect(); }

  bool Wait(std::optional<std::uint64_t> deadline) override {
    // No Step to come: nothing else would let the root's changed properties be read again.
    if (!deadline) AllowRereads();
    // What came in with a reply during the Step. The socket itself is read when the wait finds
    // it readable, after a sleep that held it out, or now when there is to be no sleep (a loop
    // that never sleeps still hears the server).
    if (PendingTerminationSignal()) return true;  // before any event still queued
    if (ReadX(XRead::Queued)) return true;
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
    // While the next Step is near, what is known to be coming (that answer; more news, when
    // news came in the last wait) waits for it and is read after the sleep: each wake-up costs
    // more than its event, and none needs an answer sooner. Anything else wakes the wait, so a
    // socket with nothing to read is never read.
    const bool near = deadline && *deadline - Now() <= kHoldEventsMs;
    const bool hold = near && (newsFlowing || desktop->PointerAhead());
    xWatch.SetEnabled(!hold);
    MeterSleep(desktop->Counts());
    ++sleeps;
    newsHeard = false;
    Qt().Sleep(deadline);
    // The answer and what came before it take one read; a flood of news the reads until empty.
    if (hold) {
      newsHeard |= ReadX(newsFlowing ? XRead::Drain : XRead::Once);
    } else if (!newsHeard) {
      // The socket had nothing all through the sleep: the news has stopped coming, and what
      // the root's properties changed is read again at once, as after a read that found no more.
      // What the flush took off the socket (it reads when it finds it readable) is heard now.
      desktop->AllowRereads();
      ReadX(XRead::Queued);
    }
    newsFlowing = newsHeard;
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
  // A ClearArea a rectangle.
  bool RepaintCostsPerRectangle() const override { return true; }
  void ReadArea(const RECT& area, Image& out) override { desktop->ReadArea(area, out); }
  // The layer's drawing still wanted (a repaint the program asked for last) goes first.
  void Flush() override {
    SendDesktopFills();
    desktop->Flush();
  }
  // The last drawing before the process goes. The layer's repaint leaves out the program's
  // own windows, which go with the process, and a window manager may have put a dialog off
  // the place the layer gave it: the whole surface is cleared, which repaints every pixel of
  // it that shows and never paints over a window; what our windows hide, the server paints
  // when they go.
  void FinishDrawing() override {
    if (!desktop->Broken()) desktop->RepaintBackground(Region(desktop->ScreenRect()));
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
    Qt().HoldIdle(!active);
  }

  bool AnotherInstanceRunning() override {
    if (!instanceDecided) {
      anotherInstance = !desktop->ClaimInstance();
      instanceDecided = true;
    }
    return anotherInstance;
  }

  RECT WorkArea() const override { return desktop->WorkArea(); }
  std::vector<Monitor> Monitors() const override {
    std::vector<Monitor> monitors;
    for (const MonitorArea& m : desktop->Monitors()) monitors.push_back(Monitor{m.area, m.work, m.primary});
    return monitors;
  }
  void TimerDispatched(HWND, UINT) override {
    MeterStep(desktop->Counts());
    AllowRereads();
  }

  // The icons' native windows, as the Qt desktop asks for them.
  void ShowIcon(HWND hwnd) override;
  void HideIcon(HWND hwnd) override;
  void ForgetIcon(HWND hwnd) override;
  void DropIcons(bool processEnding) override;
  QWindow* IconNativeWindow(HWND hwnd) override {
    auto it = icons.find(hwnd);
    return it != icons.end() ? static_cast<QWindow*>(it->second.get()) : nullptr;
  }
  void IconTampered(HWND hwnd, std::uint32_t id, Desktop::OwnWindowChange change, const RECT& now);

  // Either connection gone at exit: the X server with both, or Qt's alone (xkill on the icon).
  bool LostAtExit() override {
    desktop->Flush();
    desktop->RoundTrip();
    return desktop->Broken() || QtConnectionBroken();
  }
  // Where Qt's connection went alone, our own still draws: FinishDrawing repaints the desktop
  // where the pattern was and where Qt's windows were, with a round trip, not a flush (the
  // server drops what a closed connection had not yet had done).
  void EndAtExit() override { FinishDesktop(); }

  // The root's changed properties may be read again, on our connection and on Qt's: once a
  // Step, however many changes a flood brings.
  void AllowRereads() {
    desktop->AllowRereads();
    AllowQtWorkAreaChange();
  }

  // Reads what the X connection has; the server gone means the session ends.
  bool ReadX(XRead read = XRead::Drain) {
    bool any = desktop->ProcessEvents(read);
    if (desktop->Broken()) ServerGone();
    return any;
  }

  [[noreturn]] void ServerGone() {
    Qt().SessionEnded();
    events::SessionEnded();
  }

  std::unique_ptr<Desktop> desktop;
  OwnXWindows ownWindows;
  qt::FdWatch xWatch;
  std::map<HWND, std::unique_ptr<IconWindow>, HandleLess> icons;
  std::vector<std::unique_ptr<IconWindow>> orphans;  // icons whose native window another client destroyed
  QWindow* surfaceParent = nullptr;  // the desktop's window, with --window: the icons lie in it
  bool instanceDecided = false;
  bool anotherInstance = false;
  bool pointerWanted = false;  // the last Step read the cursor
  unsigned long long sleeps = 0;
  bool newsHeard = false;    // news other than the cursor's read during the last sleep
  bool newsFlowing = false;  // and so more may come before the next Step
};

// The backend while it is installed, for the test hooks below.
X11Backend* installed = nullptr;

X11Backend::~X11Backend() {
  if (installed == this) installed = nullptr;
  Qt().Drop();
}

void X11Backend::DropIcons(bool processEnding) {
  if (processEnding) {
    // At exit Qt may be half torn down: the server drops the windows with the connection.
    for (auto& [hwnd, icon] : icons) (void)icon.release();
    for (auto& icon : orphans) (void)icon.release();
    surfaceParent = nullptr;
  }
  icons.clear();
  // Deleting an orphan would ask the server to destroy a window that is gone.
  for (auto& icon : orphans) (void)icon.release();
  orphans.clear();
  delete surfaceParent;  // a foreign window's stand-in: the window itself stays
  surfaceParent = nullptr;
}

void X11Backend::HideIcon(HWND hwnd) {
  auto it = icons.find(hwnd);
  if (it == icons.end() || !it->second->isVisible()) return;
  desktop->RemoveOwnWindow(it->second->Id());
  it->second->hide();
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

void X11Backend::ShowIcon(HWND hwnd) {
  auto it = icons.find(hwnd);
  if (it == icons.end()) {
    it = icons.emplace(hwnd, std::make_unique<IconWindow>(*desktop, surfaceParent, hwnd)).first;
    it->second->SetRestoreMinimised([this] { return Qt().RestoreMinimised(); });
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

void X11Backend::ForgetIcon(HWND hwnd) {
  if (auto it = icons.find(hwnd); it != icons.end()) {
    desktop->RemoveOwnWindow(it->second->Id());
    icons.erase(it);
  }
}

}  // namespace

static bool InstallOn(SurfaceChoice choice, int windowWidth, int windowHeight, std::string& why) {
  qt::BeginInstall();
  installed = nullptr;
  // Our own connection first: without a display Qt would abort instead of telling why.
  std::unique_ptr<Desktop> desktop = Desktop::Open(choice, why, windowWidth, windowHeight);
  if (!desktop) return false;
  qt::StartQt("xcb");
  CoalesceQtWorkAreaChanges();
  QuietQtRootCrossings();
  EmbedTopLevelWidgets(desktop->UsesWindow() ? desktop->Surface() : 0);
  if (desktop->ColoursThroughColormap()) PaintWidgetsThroughColormap(*desktop);
  StartCostMeter();
  auto backend = std::make_unique<X11Backend>(std::move(desktop));
  X11Backend* raw = backend.get();
  qt::FinishInstall(std::move(backend));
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

void LendIconTitles() { qt::LendIconTitles(); }

bool UsesOverlay() { return installed && installed->desktop->UsesOverlay(); }
bool UsesWindow() { return installed && installed->desktop->UsesWindow(); }
bool PutsShared() { return installed && installed->desktop->PutsShared(); }
unsigned SurfaceWindow() { return installed ? installed->desktop->Surface() : 0; }
void RoundTrip() {
  if (installed) installed->desktop->RoundTrip();
}
unsigned long long BlockingWaits() { return installed ? installed->desktop->Counts().blockingWaits : 0; }
unsigned long long Replies() { return installed ? installed->desktop->Counts().replies : 0; }
unsigned long long Sleeps() { return installed ? installed->sleeps : 0; }

}  // namespace win::x11
