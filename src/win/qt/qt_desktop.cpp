// The Qt desktop both real backends share: the Qt windows' hooks, the icon's lifecycle, the
// wait in Qt's event loop, the install steps and the exit guard.
#include "win/qt/qt_desktop.h"

#include "win/qt/own_wait.h"
#include "win/qt/qt_application.h"
#include "win/qt/qt_dialogs.h"
#include "win/qt/qt_message_box.h"
#include "win/qt/qt_tray.h"
#include "win/qt/signal_wakeup.h"

#include "win/desktop_events.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"
#include "win/windows/window_internal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace win::qt {
namespace {

// Set by FinishInstall, and cleared by BeginInstall and by the destructor of the desktop it names;
// while it is null, GuardExit returns at once.
QtDesktop* installed = nullptr;

}  // namespace

QtDesktop::QtDesktop(NativeWindows& own, DesktopBelow& below)
    : own_(own),
      below_(below),
      dialogs_(std::make_unique<QtDialogs>(own)),
      boxes_(std::make_unique<MessageBoxes>(own)),
      start_(std::chrono::steady_clock::now()),
      wakeTimer_(std::make_unique<QTimer>()) {
  dialogs_->SetIcons(QtDialogs::Icons{
      [this](HWND hwnd) { return below_.IconNativeWindow(hwnd); },
      [this](HWND hwnd, bool show) { StandInIcon(hwnd, show); }});
  wakeTimer_->setSingleShot(true);
  wakeTimer_->setTimerType(Qt::PreciseTimer);
}

QtDesktop::~QtDesktop() {
  // Another desktop may be the installed one by now, and its entry must stay.
  if (installed == this) installed = nullptr;
  Drop();
}

// Runs twice in an ordinary teardown, from the backend's destructor and again from ~QtDesktop. An
// empty `boxes_` marks the first run as done, so the second never calls into `below_`, whose
// derived part is already destroyed.
void QtDesktop::Drop() {
  if (!boxes_) return;
  if (ProcessEnding()) {  // at exit Qt may be half torn down
    (void)dialogs_.release();
    (void)tray_.release();
  }
  dialogs_.reset();
  tray_.reset();
  below_.DropIcons(ProcessEnding());
  boxes_->DropAll(ProcessEnding());
  boxes_.reset();
  inhibitor_.Uninhibit();
}

std::uint64_t QtDesktop::Now() const {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count());
}

long QtDesktop::TimeOfDaySeconds() const { return static_cast<long>(std::time(nullptr)); }

// Nothing is connected to `wakeTimer_`: its firing is itself the event that ends the blocking
// processEvents. Without a deadline it is not started, and only other events end the wait.
void QtDesktop::Sleep(std::optional<std::uint64_t> deadline) {
  if (OwnWait(deadline, Now())) return;
  if (deadline) {
    const std::uint64_t now = Now();
    // A deadline already passed gives 0 rather than wrapping round: with deadline 500 and now 520
    // the timer fires at once, and pending events still run.
    const std::uint64_t left = *deadline > now ? *deadline - now : 0;
    // The cap, 1073741824 ms or about 12 days, keeps the value within an int; a wait for a later
    // deadline ends early.
    wakeTimer_->start(int(std::min<std::uint64_t>(left, 1u << 30)));
  }
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  // A wait ended by something else leaves the timer running, and it would then cut a later wait
  // short.
  wakeTimer_->stop();
}

void QtDesktop::ShowMessageBox(HWND box, const std::string& text, const std::string& caption,
                               UINT flags, std::function<void(int)> done) {
  boxes_->Show(box, text, caption, flags, std::move(done));
}

void QtDesktop::DialogOpened(HWND dialog) { dialogs_->Opened(dialog); }
void QtDesktop::DialogClosing(HWND dialog) { dialogs_->Closing(dialog); }

void QtDesktop::ShowColorChooser(HWND box, COLORREF initial,
                                 const std::array<COLORREF, 16>& custom,
                                 std::function<void(const Backend::ColorChoice&)> done) {
  dialogs_->ShowColorChooser(box, initial, custom, std::move(done));
}

// The dialogs are asked first, and a true answer ends the matter. Foreign, desktop and child
// windows and those of message boxes get no icon; for the rest, a window minimized but not visible
// has its icon hidden.
void QtDesktop::WindowChanged(HWND hwnd) {
  if (dialogs_ && dialogs_->Changed(hwnd)) return;
  WindowObject* w = FindWindow(hwnd);
  if (!w || w->foreign || w->desktop || w->child || !boxes_ || boxes_->Shows(hwnd)) return;
  if (w->visible && w->minimized) below_.ShowIcon(hwnd);
  else below_.HideIcon(hwnd);
}

void QtDesktop::WindowDestroyed(HWND hwnd) {
  if (tray_ && tray_->Window() == hwnd) tray_->Hide();
  if (dialogs_) dialogs_->Destroyed(hwnd);
  below_.ForgetIcon(hwnd);
  if (boxes_) boxes_->Forget(hwnd);
}

bool QtDesktop::RestoreMinimised() { return dialogs_ && dialogs_->RestoreMinimised(); }
void QtDesktop::OwnWindowMinimised(HWND hwnd) {
  if (dialogs_) dialogs_->Minimised(hwnd);
}

bool QtDesktop::ShowTrayIcon(const Backend::TrayIcon& tray) {
  if (!boxes_) return false;  // dropped: the desktop is going
  // `dialogs_` is tested when the callback runs, not here, since Drop empties it before the tray
  // goes.
  if (!tray_) tray_ = std::make_unique<QtTray>([this] { return dialogs_ && dialogs_->BringForward(); });
  return tray_->Show(tray);
}

void QtDesktop::HideTrayIcon() {
  if (tray_) tray_->Hide();
}

void QtDesktop::HoldIdle(bool hold) {
  if (hold) inhibitor_.Inhibit();
  else inhibitor_.Uninhibit();
}

void QtDesktop::StandInIcon(HWND hwnd, bool show) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return;
  if (show) below_.ShowIcon(hwnd);
  else if (!(w->visible && w->minimized)) WindowChanged(hwnd);
}

namespace {

// Never destroyed: a watch may go with a backend that outlives the statics at exit.
std::vector<FdWatch*>& AllWatches() {
  static auto* watches = new std::vector<FdWatch*>;
  return *watches;
}

}  // namespace

const std::vector<FdWatch*>& Watches() { return AllWatches(); }

FdWatch::FdWatch(int fd, std::function<void()> readable)
    : notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)), fd_(fd) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, std::move(readable));
  AllWatches().push_back(this);
}

// Leaves the list before `notifier_` is destroyed, so Watches() never holds a watch without its
// notifier.
FdWatch::~FdWatch() { std::erase(AllWatches(), this); }

void FdWatch::SetEnabled(bool on) {
  enabled_ = on;
  if (notifier_->isEnabled() != on) notifier_->setEnabled(on);
}

void BeginInstall() {
  std::signal(SIGPIPE, SIG_IGN);
  ResetLayer();
  installed = nullptr;
}

void StartQt(const char* platform) {
  // Only the first call in the process makes the application; a later install's platform is
  // ignored, while the two steps below run again.
  Application(platform, GuardExit);
  InstallWakingSignals();
  FindQtWake();
}

void FinishInstall(std::unique_ptr<QtBackend> backend) {
  // Taken before the move, which leaves `backend` empty.
  QtDesktop* desktop = &backend->Qt();
  InstallBackend(std::move(backend));
  installed = desktop;
}

void GuardExit() {
  QtDesktop* d = installed;
  if (!d || d->sessionEnded_) return;
  if (!d->below_.LostAtExit()) return;
  // Set before the shut-down runs, so that a second entry, from the exit handler or Qt's message
  // handler, returns above.
  d->sessionEnded_ = true;
  events::SessionEndedDuringExit();
  d->below_.EndAtExit();
  // _exit skips stdio's own flush, so buffered output is written here.
  std::fflush(nullptr);
  _exit(ExitStatus(0));
}

}  // namespace win::qt
