// The x11 backend: the layer's Backend on a real X display. Pixels and the window list are
// the X desktop's (x11_desktop.cpp, xcb only); this file holds the Qt side: the event loop
// that carries every wait, the program's icon on the desktop, message boxes and the idle
// inhibitor. Invariant: a wait sleeps in Qt's event loop until its deadline, X input, a Qt
// event or a termination signal, and never returns with X events left unread.
#include <QApplication>
#include <QBackingStore>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include "win/x11/qt_dialogs.h"
#include "win/x11/qt_look.h"
#include "win/x11/x11.h"
#include "win/x11/x11_counts.h"
#include "win/x11/x11_desktop.h"
#include "win/x11/window_embed.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/icon_input.h"
#include "win/icon_layout.h"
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
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored at start (nohup): stays ignored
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

// The picture of an icon: its opaque pixels and its title box, shaped to them, taking no
// input (the ground under it does). Painted from a backing store of its own.
class IconPicture final : public QWindow {
 public:
  explicit IconPicture(QWindow* ground);
  void Set(const QImage& icon, const QPoint& iconAt, const QString& title, const QRect& titleBox,
           bool focused);

 protected:
  void exposeEvent(QExposeEvent*) override { Render(); }
  void resizeEvent(QResizeEvent*) override { Render(); }

 private:
  void Render();

  QBackingStore store_;
  QImage icon_;
  QPoint iconAt_;
  QString title_;
  QRect titleBox_;
  bool focused_ = false;
};

// The program's minimized window on the desktop: a frameless window over the icon's cell and
// title box, whose own pixels are the desktop's background (ParentRelative, set on our
// connection), with the picture over it. The whole cell and box take the user's hand, and
// the shared icon model answers it.
class IconWindow final : public QWindow, public IconHost {
 public:
  IconWindow(X11Backend& backend, HWND hwnd);
  ~IconWindow() override;
  void Update();
  // Another client destroyed the native window: nothing may touch it any more.
  void Orphan() {
    orphaned_ = true;
    clickTimer_.stop();
    if (menu_) menu_->close();
  }
  std::uint32_t Id() { return std::uint32_t(winId()); }

  // IconHost
  void ShowMenu() override;
  void CapturePointer(bool capture) override;
  void WakeAt(std::uint64_t time) override;
  POINT Pointer() override;
  unsigned DoubleClickTime() const override {
    return unsigned(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  }

 protected:
  // Qt sends a window both the second press and a double-click event after it; the model
  // tells double clicks itself, from the presses, so only these three are its input.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void focusInEvent(QFocusEvent*) override { Update(); }
  void focusOutEvent(QFocusEvent*) override { Update(); }

 private:
  X11Backend& backend_;
  HWND hwnd_;
  IconInput input_;
  IconPicture* picture_;
  QTimer clickTimer_;
  QPointer<QMenu> menu_;
  bool orphaned_ = false;
};

class X11Backend final : public Backend {
 public:
  explicit X11Backend(std::unique_ptr<Desktop> d)
      : desktop(std::move(d)), start(std::chrono::steady_clock::now()) {
    dialogs = std::make_unique<QtDialogs>(*desktop);
    if (desktop->UsesWindow()) surfaceParent = QWindow::fromWinId(WId(desktop->Surface()));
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
      for (auto& icon : orphans) (void)icon.release();
      surfaceParent = nullptr;
      (void)dialogs.release();
      boxes.clear();
    }
    dialogs.reset();
    icons.clear();
    // Deleting an orphan would ask the server to destroy a window that is gone.
    for (auto& icon : orphans) (void)icon.release();
    orphans.clear();
    delete surfaceParent;  // a foreign window's stand-in: the window itself stays
    surfaceParent = nullptr;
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
  void WindowDestroyed(HWND hwnd) override;
  void IconTampered(HWND hwnd, std::uint32_t id, Desktop::OwnWindowChange change, const RECT& now);
  RECT WorkArea() const override { return desktop->WorkArea(); }
  // Where the desktop's (0, 0) lies on the screen: the icon's input is in desktop coordinates.
  QPoint SurfaceOrigin() const {
    return surfaceParent ? surfaceParent->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  }
  void TimerDispatched(HWND, UINT) override { MeterStep(desktop->Counts()); }

  // Reads what the X connection has; the server gone means the session ends.
  bool ReadX() {
    bool any = desktop->ProcessEvents();
    if (desktop->Broken()) ServerGone();
    return any;
  }

  [[noreturn]] void ServerGone() {
    sessionEnded = true;
    events::SessionEnded();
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
  std::vector<std::unique_ptr<IconWindow>> orphans;  // icons whose native window another client destroyed
  QWindow* surfaceParent = nullptr;  // the desktop's window, with --window: the icons lie in it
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

IconPicture::IconPicture(QWindow* ground) : QWindow(ground), store_(this) {
  setSurfaceType(QSurface::RasterSurface);
  setFlag(Qt::WindowTransparentForInput);
}

void IconPicture::Set(const QImage& icon, const QPoint& iconAt, const QString& title,
                      const QRect& titleBox, bool focused) {
  // A drag updates the icon at every motion; the picture only when it changes.
  if (icon == icon_ && iconAt == iconAt_ && title == title_ && titleBox == titleBox_ && focused == focused_)
    return;
  icon_ = icon;
  iconAt_ = iconAt;
  title_ = title;
  titleBox_ = titleBox;
  focused_ = focused;
  // Only the icon's opaque pixels and the title box are the picture: the ground shows the
  // desktop through the rest.
  QRegion shape(titleBox);
  shape += QRegion(QBitmap::fromImage(icon.createAlphaMask())).translated(iconAt);
  setMask(shape);
  Render();
}

void IconPicture::Render() {
  if (!isExposed() || width() <= 0 || height() <= 0) return;
  QRect all(QPoint(0, 0), size());
  store_.resize(size());
  store_.beginPaint(all);
  {
    QPainter p(store_.paintDevice());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(all, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(iconAt_, icon_);
    if (!titleBox_.isEmpty()) {
      p.fillRect(titleBox_, focused_ ? QColor(0, 0, 128) : QColor(255, 255, 255));
      // The largest face up to 11 pixels that shows the whole title inside its box.
      QFont f = p.font();
      for (int px = 11; px >= 6; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(title_) <= titleBox_.width() - 4) break;
      }
      p.setFont(f);
      p.setPen(focused_ ? QColor(255, 255, 255) : QColor(0, 0, 0));
      p.drawText(titleBox_, Qt::AlignCenter, title_);
    }
  }
  store_.endPaint();
  store_.flush(all);
}

IconWindow::IconWindow(X11Backend& backend, HWND hwnd)
    : QWindow(static_cast<QWindow*>(nullptr)), backend_(backend), hwnd_(hwnd), input_(hwnd, *this) {
  setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
           Qt::WindowStaysOnBottomHint);
  if (backend.surfaceParent) setParent(backend.surfaceParent);
  picture_ = new IconPicture(this);
  clickTimer_.setSingleShot(true);
  clickTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&clickTimer_, &QTimer::timeout, this, [this] { input_.Tick(); });
  if (WindowObject* w = FindWindow(hwnd)) {
    RECT frame = IconFrameRect(*w);
    setGeometry(QRect(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top));
  }
  create();
}

IconWindow::~IconWindow() {
  if (menu_) menu_->deleteLater();
}

void IconWindow::Update() {
  WindowObject* w = FindWindow(hwnd_);
  if (!w || orphaned_) return;
  QString title = QString::fromStdString(w->title);
  if (this->title() != title) setTitle(title);
  IconObject* icon = Handles().Find<IconObject>(w->icon, ObjectKind::Icon);
  QImage image = icon ? ToQImage(icon->image) : QImage(kIconSize, kIconSize, QImage::Format_ARGB32);
  if (!icon) image.fill(QColor(GetRValue(kLightGray), GetGValue(kLightGray), GetBValue(kLightGray)));
  // The window is the cell and the title box, as the layer counts them covered.
  RECT frame = IconFrameRect(*w);
  QRect geometry(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  if (this->geometry() != geometry) setGeometry(geometry);
  backend_.desktop->ShowSurfaceBackground(Id(), frame);
  QRegion shape;
  for (const RECT& r : CoverOf(*w).Rects())
    shape += QRect(r.left - frame.left, r.top - frame.top, r.right - r.left, r.bottom - r.top);
  if (mask() != shape) setMask(shape);
  RECT box = IconTitleRect(*w);
  picture_->setGeometry(QRect(QPoint(0, 0), geometry.size()));
  picture_->Set(image, QPoint(w->minPosition.x - frame.left, w->minPosition.y - frame.top), title,
                QRect(box.left - frame.left, box.top - frame.top, box.right - box.left,
                      box.bottom - box.top),
                QGuiApplication::focusWindow() == this);
  if (!picture_->isVisible()) picture_->show();
}

POINT ToPoint(const QPoint& p) { return POINT{p.x(), p.y()}; }

void IconWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (!input_.Moving()) requestActivate();  // the keyboard follows the click, for Enter
  input_.ButtonDown(ToPoint(e->globalPosition().toPoint() - backend_.SurfaceOrigin()), e->timestamp());
}

void IconWindow::mouseMoveEvent(QMouseEvent* e) {
  input_.Motion(ToPoint(e->globalPosition().toPoint() - backend_.SurfaceOrigin()));
}

void IconWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  input_.ButtonUp(ToPoint(e->globalPosition().toPoint() - backend_.SurfaceOrigin()));
}

void IconWindow::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: input_.Key(IconKey::Enter); break;
    case Qt::Key_Escape: input_.Key(IconKey::Escape); break;
    default: QWindow::keyPressEvent(e); break;
  }
}

// A taskbar's or window manager's Close (WM_DELETE_WINDOW) is the system asking the program's
// window to close: WM_CLOSE, as the icon's own menu sends, and the icon stays until it goes.
void IconWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  events::CloseAsked(hwnd_);
}

void IconWindow::ShowMenu() {
  if (menu_) menu_->close();
  auto* menu = new QMenu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction("&Restore", this, [this] { input_.Command(IconCommand::Restore); });
  menu->addAction("&Move", this, [this] { input_.Command(IconCommand::Move); });
  menu->addSeparator();
  menu->addAction("&Close", this, [this] { input_.Command(IconCommand::Close); });
  menu_ = menu;
  // popup, not exec: a nested loop here would stop the pattern while the menu is open.
  menu->popup(mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

void IconWindow::CapturePointer(bool capture) {
  if (!capture) {
    setMouseGrabEnabled(false);
    setKeyboardGrabEnabled(false);
    return;
  }
  // The menu that asked for the Move lets go of the pointer as it closes: take it after.
  QTimer::singleShot(0, this, [this] {
    if (!input_.Moving()) return;
    setMouseGrabEnabled(true);
    setKeyboardGrabEnabled(true);
  });
}

POINT IconWindow::Pointer() {
  QPoint p = QCursor::pos() - backend_.SurfaceOrigin();
  return POINT{p.x(), p.y()};
}

void IconWindow::WakeAt(std::uint64_t time) {
  std::uint64_t now = backend_.Now();
  clickTimer_.start(int(std::min<std::uint64_t>(time > now ? time - now : 0, 1u << 30)));
}

void X11Backend::WindowChanged(HWND hwnd) {
  if (dialogs && dialogs->Changed(hwnd)) return;
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->foreign || w->desktop || w->child || boxes.count(hwnd)) return;
  auto it = icons.find(hwnd);
  if (w->visible && w->minimized) {
    if (it == icons.end()) it = icons.emplace(hwnd, std::make_unique<IconWindow>(*this, hwnd)).first;
    IconWindow& icon = *it->second;
    icon.Update();
    if (!icon.isVisible()) {
      // Watched before it maps: another client may act on it the moment it shows.
      std::uint32_t id = icon.Id();
      desktop->AddOwnWindow(id, hwnd);
      desktop->WatchOwnWindow(id, [this, hwnd](std::uint32_t id, Desktop::OwnWindowChange change,
                                               const RECT& now) { IconTampered(hwnd, id, change, now); });
      icon.show();
      QApplication::sync();
      desktop->PlaceAboveSurface(id);
    }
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

void X11Backend::WindowDestroyed(HWND hwnd) {
  if (dialogs) dialogs->Destroyed(hwnd);
  if (auto it = icons.find(hwnd); it != icons.end()) {
    desktop->RemoveOwnWindow(it->second->Id());
    icons.erase(it);
  }
  boxes.erase(hwnd);
}

void X11Backend::ShowMessageBox(HWND box, const std::string& text, const std::string& caption,
                                UINT flags, std::function<void(int)> done) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: break;
  }
  auto* q = new QMessageBox(icon, Translated(caption), Translated(text), buttons);
  q->setObjectName("fennimaw-message-box");
  q->setFont(DialogFont());
  boxes[box] = q;
  std::uint32_t id = std::uint32_t(q->winId());
  desktop->AddOwnWindow(id, box);
  QObject::connect(q, &QMessageBox::finished, [this, q, box, id, flags, done](int) {
    QAbstractButton* clicked = q->clickedButton();
    QMessageBox::StandardButton b = clicked ? q->standardButton(clicked) : QMessageBox::Cancel;
    int answer = !clicked                   ? DismissedAnswer(flags)
                 : b == QMessageBox::Ok    ? IDOK
                 : b == QMessageBox::Retry ? IDRETRY
                                           : IDCANCEL;
    desktop->RemoveOwnWindow(id);
    boxes.erase(box);
    q->deleteLater();
    done(answer);
  });
  q->open();
  // The layer's window of the box takes the real box's place, so the window region holds it.
  QRect frame = q->frameGeometry();
  events::OwnWindowPlaced(box, RECT{frame.left(), frame.top(), frame.x() + frame.width(),
                                    frame.y() + frame.height()});
}

// Whether the X connection Qt holds for the program has broken (xkill on the icon breaks it
// and leaves ours).
bool QtConnectionBroken() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  return c && xcb_connection_has_error(c);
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
    LoadTranslations();
    StartTextReport();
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
