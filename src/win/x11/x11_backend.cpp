// The x11 backend: the layer's Backend on a real X display. Pixels and the window list are
// the X desktop's (x11_desktop.cpp, xcb only); this file holds the Qt side: the event loop
// that carries every wait, the program's icon on the desktop, message boxes and the idle
// inhibitor. Invariant: a wait sleeps in Qt's event loop until its deadline, X input, a Qt
// event or a termination signal, and never returns with X events left unread.
#include <QApplication>
#include <QBitmap>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "win/x11/qt_dialogs.h"
#include "win/x11/x11.h"
#include "win/x11/x11_counts.h"
#include "win/x11/x11_desktop.h"
#include "win/x11/window_embed.h"

#include "win/backend.h"
#include "win/objects.h"
#include "win/queue_internal.h"
#include "win/window_internal.h"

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

constexpr int kIconSize = 32;
constexpr int kIconCellWidth = 75;  // an icon slot: room for the title under the icon

// Termination signals reach the shared queue through its own handler; this one also writes
// to a pipe, so that a wait sleeping in Qt's event loop wakes. Signal handlers can only
// reach process-wide state, hence these two.
int signalPipe[2] = {-1, -1};
struct sigaction chainedHandlers[3];

int SignalIndex(int sig) { return sig == SIGTERM ? 0 : sig == SIGINT ? 1 : 2; }

void OnSignal(int sig) {
  const struct sigaction& chained = chainedHandlers[SignalIndex(sig)];
  if (chained.sa_handler != SIG_DFL && chained.sa_handler != SIG_IGN) chained.sa_handler(sig);
  int saved = errno;
  char byte = 1;
  if (signalPipe[1] >= 0) (void)!write(signalPipe[1], &byte, 1);
  errno = saved;
}

void InstallWakingSignals() {
  InstallTerminationSignals();
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  const int terminating[3] = {SIGTERM, SIGINT, SIGHUP};
  for (int sig : terminating) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    sigaction(sig, &sa, &old);
    if (old.sa_handler != OnSignal) chainedHandlers[SignalIndex(sig)] = old;
  }
}

QImage ToQImage(const Image& image) {
  QImage q(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t px = image.At(x, y);
      q.setPixel(x, y, (px >> 24) ? px : 0u);
    }
  return q;
}

class X11Backend;

// Program windows by handle value (handles have no order of their own).
struct HandleLess {
  bool operator()(HWND a, HWND b) const { return a.value < b.value; }
};

// The program's minimized window on the desktop: its icon with the title under it, no
// frame, kept just above the surface. It answers the user as an icon of the old desktop did.
class IconWindow final : public QWidget {
 public:
  IconWindow(X11Backend& backend, HWND hwnd);
  void Update();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Open();
  void ShowSystemMenu();
  void FinishMove();
  QRect TitleRect() const;

  X11Backend& backend_;
  HWND hwnd_;
  QImage icon_;
  QString title_;
  QTimer clickTimer_;
  QPoint pressGlobal_;
  QPoint startPos_;
  bool pressed_ = false;
  bool dragging_ = false;
  bool moving_ = false;  // the system menu's Move: the icon follows the pointer until a click
};

class X11Backend final : public Backend {
 public:
  explicit X11Backend(std::unique_ptr<Desktop> d)
      : desktop(std::move(d)), start(std::chrono::steady_clock::now()) {
    dialogs = std::make_unique<QtDialogs>(*desktop);
    dialogs->SetIcons(QtDialogs::Icons{
        [this](HWND hwnd) -> QWindow* {
          auto it = icons.find(hwnd);
          return it != icons.end() ? it->second->windowHandle() : nullptr;
        },
        [this](HWND hwnd, bool show) { StandInIcon(hwnd, show); }});
    xNotifier = std::make_unique<QSocketNotifier>(desktop->Fd(), QSocketNotifier::Read);
    QObject::connect(xNotifier.get(), &QSocketNotifier::activated, [this] { ReadX(); });
    if (signalPipe[0] >= 0) {
      signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
      QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [] {
        char buffer[64];
        while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
      });
    }
  }

  ~X11Backend() override;

  void DropWidgets() {
    if (ProcessEnding()) {
      // At exit Qt may be half torn down: the server drops the windows with the connection.
      for (auto& [hwnd, icon] : icons) (void)icon.release();
      (void)dialogs.release();
      boxes.clear();
    }
    dialogs.reset();
    icons.clear();
    for (auto& [hwnd, box] : boxes) delete box;
    if (inhibitCookie) Uninhibit();
  }

  RECT ScreenRect() const override { return desktop->ScreenRect(); }

  std::uint64_t Now() override {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
  }

  long TimeOfDaySeconds() override { return static_cast<long>(std::time(nullptr)); }

  bool Wait(std::optional<std::uint64_t> deadline) override {
    if (ReadX()) return Woke(deadline);
    if (PendingTerminationSignal()) return true;
    if (deadline && *deadline <= Now()) return Woke(deadline);
    desktop->SettlePointer();
    desktop->Flush();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    if (deadline) timer.start(int(std::min<std::uint64_t>(*deadline - Now(), 1u << 30)));
    MeterSleep(desktop->Counts());
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    ReadX();
    return Woke(deadline);
  }

  // A timer is due: a Step that asked for the cursor last time will ask again, so its query
  // goes out now and its reply is in by the time the Step reads it.
  bool Woke(std::optional<std::uint64_t> deadline) {
    if (pointerWanted && deadline && *deadline <= Now()) {
      pointerWanted = false;
      desktop->PrefetchPointer();
    }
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

  void Beep(UINT) override { desktop->Bell(); }
  POINT CursorPos() override {
    pointerWanted = true;
    return desktop->Pointer();
  }
  bool ScreenSaverActive() override { return desktop->ScreenSaverTimeoutSet(); }

  void SetScreenSaverActive(bool active) override {
    desktop->SuspendScreenSaver(!active);
    if (active) Uninhibit();
    else Inhibit();
  }

  bool AnotherInstanceRunning() override {
    if (!instanceDecided) {
      anotherInstance = !desktop->ClaimInstance();
      instanceDecided = true;
    }
    return anotherInstance;
  }

  void ShowMessageBox(HWND box, const std::string& text, const std::string& caption, UINT flags,
                      std::function<void(int)> done) override;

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
  void TimerDispatched(HWND, UINT) override { MeterStep(desktop->Counts()); }

  // Reads what the X connection has; the server gone means the session ends.
  bool ReadX() {
    bool any = desktop->ProcessEvents();
    if (desktop->Broken()) ServerGone();
    return any;
  }

  [[noreturn]] void ServerGone() {
    sessionEnded = true;
    EndSession();
  }

  void Inhibit() {
    if (inhibitCookie || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", bus);
    if (!saver.isValid()) return;
    QDBusReply<uint> reply = saver.call("Inhibit", "fennimaw", "animating the desktop");
    if (reply.isValid()) inhibitCookie = reply.value();
  }

  void Uninhibit() {
    if (!inhibitCookie) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", QDBusConnection::sessionBus());
    if (saver.isValid()) saver.call("UnInhibit", inhibitCookie);
    inhibitCookie = 0;
  }

  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<QtDialogs> dialogs;  // before the desktop it registers windows with goes
  std::chrono::steady_clock::time_point start;
  std::unique_ptr<QSocketNotifier> xNotifier;
  std::unique_ptr<QSocketNotifier> signalNotifier;
  std::map<HWND, std::unique_ptr<IconWindow>, HandleLess> icons;
  std::map<HWND, QMessageBox*, HandleLess> boxes;
  bool instanceDecided = false;
  bool anotherInstance = false;
  uint inhibitCookie = 0;
  bool sessionEnded = false;
  bool pointerWanted = false;  // the last Step read the cursor
};

// The backend while it is installed; the exit guard below needs to find it.
X11Backend* installed = nullptr;

X11Backend::~X11Backend() {
  if (installed == this) installed = nullptr;
  DropWidgets();
}

IconWindow::IconWindow(X11Backend& backend, HWND hwnd)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnBottomHint),
      backend_(backend),
      hwnd_(hwnd) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::StrongFocus);
  clickTimer_.setSingleShot(true);
  QObject::connect(&clickTimer_, &QTimer::timeout, this, [this] { ShowSystemMenu(); });
  QFont f = font();
  f.setPointSize(8);
  setFont(f);
  resize(kIconCellWidth, kIconSize + kTitleGap + kTitleHeight);
}

// The box the layer counts as covered by the title, in this widget's coordinates, so that
// drawing on the desktop never runs under it.
QRect IconWindow::TitleRect() const {
  WindowObject* w = FindWindow(hwnd_);
  if (!w) return QRect();
  RECT t = IconTitleRect(*w);
  int left = w->minPosition.x + kIconSize / 2 - width() / 2;
  return QRect(t.left - left, t.top - w->minPosition.y, t.right - t.left, t.bottom - t.top);
}

void IconWindow::Update() {
  WindowObject* w = FindWindow(hwnd_);
  if (!w) return;
  title_ = QString::fromStdString(w->title);
  setWindowTitle(title_);
  IconObject* icon = Handles().Find<IconObject>(w->icon, ObjectKind::Icon);
  icon_ = icon ? ToQImage(icon->image) : QImage(kIconSize, kIconSize, QImage::Format_ARGB32);
  if (!icon) icon_.fill(QColor(192, 192, 192));
  // Only the icon's opaque pixels and the title box are the window: the desktop shows
  // through the rest, as it does around an icon.
  QRegion shape(TitleRect());
  QImage alpha = icon_.createAlphaMask();
  shape += QRegion(QBitmap::fromImage(alpha)).translated((width() - kIconSize) / 2, 0);
  setMask(shape);
  if (!dragging_ && !moving_) move(w->minPosition.x + kIconSize / 2 - width() / 2, w->minPosition.y);
  update();
}

void IconWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage((width() - kIconSize) / 2, 0, icon_);
  QRect title = TitleRect();
  p.fillRect(title, hasFocus() ? QColor(0, 0, 128) : QColor(255, 255, 255));
  p.setPen(hasFocus() ? QColor(255, 255, 255) : QColor(0, 0, 0));
  p.drawText(title, Qt::AlignCenter, title_);
}

void IconWindow::mousePressEvent(QMouseEvent* e) {
  if (moving_) {
    FinishMove();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  activateWindow();
  setFocus();
  pressed_ = true;
  dragging_ = false;
  pressGlobal_ = e->globalPosition().toPoint();
  startPos_ = pos();
}

void IconWindow::mouseMoveEvent(QMouseEvent* e) {
  QPoint global = e->globalPosition().toPoint();
  if (moving_) {
    move(global - QPoint(width() / 2, kIconSize / 2));
    return;
  }
  if (!pressed_) return;
  if (!dragging_ && (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance())
    dragging_ = true;
  if (dragging_) move(startPos_ + global - pressGlobal_);
}

void IconWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (dragging_) {
    FinishMove();
    return;
  }
  // A single click opens the system menu, unless it turns out to be half of a double click.
  clickTimer_.start(QApplication::doubleClickInterval());
}

void IconWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  clickTimer_.stop();
  pressed_ = false;
  Open();
}

void IconWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) Open();
  else QWidget::keyPressEvent(e);
}

// Opening an icon asks its window first; the program's window answers 0 and opens its
// dialog instead.
void IconWindow::Open() {
  if (backend_.dialogs && backend_.dialogs->RestoreMinimised()) return;  // they stand for the window
  HWND hwnd = hwnd_;
  if (SendMessage(hwnd, WM_QUERYOPEN, 0, 0) && IsWindow(hwnd)) ShowWindow(hwnd, SW_RESTORE);
}

void IconWindow::ShowSystemMenu() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  HWND hwnd = hwnd_;
  menu->addAction("&Restore", this, [this] { Open(); });
  menu->addAction("&Move", this, [this] {
    moving_ = true;
    grabMouse();
  });
  menu->addSeparator();
  menu->addAction("&Close", this, [hwnd] { PostMessage(hwnd, WM_CLOSE, 0, 0); });
  // popup, not exec: a nested loop here would stop the pattern while the menu is open.
  menu->popup(mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

void IconWindow::FinishMove() {
  if (moving_) releaseMouse();
  moving_ = false;
  dragging_ = false;
  QPoint iconTopLeft = pos() + QPoint(width() / 2 - kIconSize / 2, 0);
  MoveWindow(hwnd_, iconTopLeft.x(), iconTopLeft.y(), kIconSize, kIconSize, TRUE);
}

void X11Backend::WindowChanged(HWND hwnd) {
  if (dialogs && dialogs->Changed(hwnd)) return;
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->foreign || w->desktop || w->child || boxes.count(hwnd)) return;
  auto it = icons.find(hwnd);
  if (w->visible && w->minimized) {
    ShowIconOf(hwnd);
  } else if (it != icons.end() && it->second->isVisible()) {
    it->second->hide();
  }
}

void X11Backend::ShowIconOf(HWND hwnd) {
  auto it = icons.find(hwnd);
  if (it == icons.end()) it = icons.emplace(hwnd, std::make_unique<IconWindow>(*this, hwnd)).first;
  IconWindow& icon = *it->second;
  icon.Update();
  if (!icon.isVisible()) {
    icon.show();
    desktop->AddOwnWindow(std::uint32_t(icon.winId()), hwnd);
    QApplication::sync();
    desktop->PlaceAboveSurface(std::uint32_t(icon.winId()));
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
    desktop->RemoveOwnWindow(std::uint32_t(it->second->winId()));
    icons.erase(it);
  }
  boxes.erase(hwnd);
}

void X11Backend::ShowMessageBox(HWND box, const std::string& text, const std::string& caption,
                                UINT flags, std::function<void(int)> done) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xF0) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (flags & 0x0F) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: break;
  }
  auto* q = new QMessageBox(icon, QString::fromStdString(caption), QString::fromStdString(text),
                            buttons);
  q->setObjectName("fennimaw-message-box");
  boxes[box] = q;
  std::uint32_t id = std::uint32_t(q->winId());
  desktop->AddOwnWindow(id, box);
  QObject::connect(q, &QMessageBox::finished, [this, q, box, id, done](int) {
    QAbstractButton* clicked = q->clickedButton();
    QMessageBox::StandardButton b = clicked ? q->standardButton(clicked) : QMessageBox::Cancel;
    int answer = b == QMessageBox::Ok ? IDOK : b == QMessageBox::Retry ? IDRETRY : IDCANCEL;
    if (!clicked && !(q->standardButtons() & QMessageBox::Cancel)) answer = IDOK;
    desktop->RemoveOwnWindow(id);
    boxes.erase(box);
    q->deleteLater();
    done(answer);
  });
  q->open();
  // The layer's window of the box takes the real box's place, so the window region holds it.
  QRect frame = q->frameGeometry();
  if (FindWindow(box)) MoveWindow(box, frame.x(), frame.y(), frame.width(), frame.height(), TRUE);
}

// Qt ends the process with exit(1) when its own X connection breaks. When the server has gone,
// this turns that ending into the session's end: the program's shut-down runs as far as it
// can, and the process ends with 0.
void GuardQtExit() {
  X11Backend* b = installed;
  if (!b || b->sessionEnded) return;
  b->desktop->Flush();
  b->desktop->RoundTrip();
  if (!b->desktop->Broken()) return;
  b->sessionEnded = true;
  std::vector<HWND> windows = TopLevelWindows();
  for (HWND h : windows) {
    WindowObject* w = FindWindow(h);
    if (w && !w->foreign) SendMessage(h, WM_ENDSESSION, TRUE, 0);
  }
  std::fflush(nullptr);
  _exit(0);
}

QApplication& Application() {
  // One per process, made on first use and never destroyed: Qt allows only one, and tests
  // install the backend many times over.
  static int argc = 1;
  static char name[] = "fennimaw";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    auto* a = new QApplication(argc, argv);
    a->setQuitOnLastWindowClosed(false);
    std::atexit(GuardQtExit);
    return a;
  }();
  return *app;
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
  Application();
  EmbedTopLevelWidgets(desktop->UsesWindow() ? desktop->Surface() : 0);
  InstallWakingSignals();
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

}  // namespace win::x11
