// The program's own wait: while none of Qt's widgets is up, a Step's wait is one ppoll on the
// program's descriptors, the termination signals' pipe and the descriptor Qt's loop is woken
// through, until the Step's deadline; Qt's events run only when that last one woke it or a
// watched descriptor has news (its handler runs from Qt's loop, as it always does). Qt's loop
// started and stopped a timer for every Step and looked over all its sources each time.
// Invariant: the wait never sleeps past anything Qt's loop would have woken for: its wake-up,
// the watched descriptors, the signals' pipe and the program's LoopTimers; and Qt's own timers,
// which it starts only while it handles something, so the wait is Qt's for a second after
// Qt's loop last ran anything.
#include "win/qt/own_wait.h"

#include "win/qt/qt_desktop.h"
#include "win/qt/signal_wakeup.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace win::qt {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// The eventfd Qt's loop is woken through (its dispatcher's): the one that turns readable when
// the dispatcher is asked to wake up. -1 when not exactly one does, or on a platform whose
// events reach the loop some other way (Wayland's display is read by a notifier of Qt's own).
int FindQtWakeFd() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return -1;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return -1;
  QCoreApplication::processEvents(QEventLoop::AllEvents);  // no wake-up left pending
  std::vector<int> quiet;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError).string() != "anon_inode:[eventfd]")
      continue;
    int fd = std::atoi(entry.path().filename().c_str());
    if (!Readable(fd)) quiet.push_back(fd);
  }
  dispatcher->wakeUp();
  int found = -1;
  for (int fd : quiet)
    if (Readable(fd)) {
      if (found >= 0) return -1;
      found = fd;
    }
  QCoreApplication::processEvents(QEventLoop::AllEvents);  // takes the wake-up
  if (found >= 0 && Readable(found)) return -1;  // not read by Qt's loop: not its own
  return found;
}

// Never destroyed: a timer may go with an icon that outlives the statics at exit.
std::vector<LoopTimer*>& LoopTimers() {
  static auto* timers = new std::vector<LoopTimer*>;
  return *timers;
}

int qtWake = -1;  // the descriptor Qt's loop is woken through, once found

// Qt starts timers of its own in answer to what it handles (a menu's key, a window's repaint):
// for a while after Qt's loop last ran anything, the wait is Qt's.
constexpr std::uint64_t kQtBusyMs = 1000;
std::optional<std::uint64_t> qtRan;  // on the desktop's clock

// Whether a widget of Qt's is up. Listing Qt's widgets every wait cost more than the rest of
// it: while none is up the answer stands until a top-level widget is shown, which Qt tells
// through the application's event filters; while one is up, it is looked for again each wait.
bool widgetShown = true;  // a top-level widget was shown since the last look
bool widgetWasUp = false;

class ShowWatch final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
      widgetShown = true;
    return false;
  }
};

bool WidgetUp() {
  if (!widgetShown && !widgetWasUp) return false;
  widgetShown = false;
  widgetWasUp = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) widgetWasUp = true;
  return widgetWasUp;
}

}  // namespace

LoopTimer::LoopTimer() { LoopTimers().push_back(this); }
LoopTimer::~LoopTimer() { std::erase(LoopTimers(), this); }

void FindQtWake() {
  qtWake = FindQtWakeFd();
  // One watch an application (a test may make a new one), its child.
  static QPointer<ShowWatch> watch;
  if (!watch && qApp) {
    watch = new ShowWatch(qApp);
    qApp->installEventFilter(watch);
  }
  widgetShown = true;
}

bool OwnWait(std::optional<std::uint64_t> deadline, std::uint64_t now) {
  const int signalWake = SignalWakeFd();
  if (qtWake < 0 || signalWake < 0) return false;
  if (WidgetUp()) qtRan = now;
  if (qtRan && now - *qtRan < kQtBusyMs) return false;
  // Kept between waits: a wait allocates nothing.
  static std::vector<pollfd> fds;
  fds.assign({{qtWake, POLLIN, 0}, {signalWake, POLLIN, 0}});
  for (const FdWatch* w : Watches())
    if (w->Enabled()) fds.push_back(pollfd{w->Fd(), POLLIN, 0});
  std::optional<std::uint64_t> left;
  if (deadline) left = *deadline > now ? *deadline - now : 0;
  bool timerFirst = false;
  for (const LoopTimer* t : LoopTimers())
    if (t->isActive()) {
      const std::uint64_t due = std::uint64_t(std::max(0, t->remainingTime()));
      if (!left || due <= *left) {
        left = due;
        timerFirst = true;
      }
    }
  timespec timeout{};
  if (left) {
    timeout.tv_sec = time_t(*left / 1000);
    timeout.tv_nsec = long(*left % 1000) * 1000000L;
  }
  // What Qt's loop tells around its own sleep: Qt's X connection sends what it has written
  // then, and only then.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  emit dispatcher->aboutToBlock();
  const int ready = ppoll(fds.data(), fds.size(), left ? &timeout : nullptr, nullptr);
  emit dispatcher->awake();
  // A signal's handler has written to its pipe: Qt's loop reads it like any news. A timer of
  // Qt's may fire a millisecond after its own reckoning: its loop then waits for it.
  if (ready == 0 && !timerFirst) return true;
  if (ready != 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
  else QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  qtRan = now;
  return true;
}

}  // namespace win::qt
