// Termination signals that wake Qt's event loop through a pipe.
#include "win/qt/signal_wakeup.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "win/messages/queue_internal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace win::qt {

namespace {

// Signal handlers can only reach process-wide state, hence these two.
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

}  // namespace

int SignalWakeFd() { return signalPipe[0]; }

void InstallWakingSignals() {
  InstallTerminationSignals();
  if (signalPipe[0] >= 0) return;
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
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
  // Lives as long as the application: the pipe is only drained, the queue does the rest.
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char buffer[64];
    while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
  });
}

}  // namespace win::qt
