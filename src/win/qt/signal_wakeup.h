// Termination signals that wake Qt's event loop: the shared queue's own handler records the
// signal, and this one also writes to a pipe that a socket notifier in Qt's loop reads, so a
// wait sleeping there returns and the queue ends the session in order.
#pragma once

namespace win::qt {

// Installs the shared handlers and the waking one over them (once per process; a signal
// ignored at start stays ignored). Needs the application.
void InstallWakingSignals();
// The pipe's end a wait outside Qt's loop watches too; -1 before the install.
int SignalWakeFd();

}  // namespace win::qt
