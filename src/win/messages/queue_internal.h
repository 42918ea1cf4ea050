// The queue's services for the layer's own modal loops, the backends and the tests.
#pragma once

#include <cstdint>
#include <functional>

#include "win/types.h"

namespace win {

// Dispatches one message, waiting for it when `wait`; false when nothing came (or can come).
bool PumpOne(bool wait);
// Dispatches everything due until the clock reaches `time`; false when the quit message came
// or nothing can ever happen again.
bool PumpUntil(std::uint64_t time);
// A modal loop: dispatches until `ended` says so. -1 when the loop had to give up (quit, or
// nothing can ever happen again), else 0.
int RunModalLoop(const std::function<bool()>& ended);
// Posts a message that wakes a waiting loop so it looks at its state again.
void WakeQueue();
bool QuitRequested();
// Whether a message waits in the queue for the window (for tests).
bool HasPostedMessage(HWND hwnd, UINT message);
void ResetQueue();
// The random generator back to its first seed and the clock to the backend's (the layer's reset).
void ResetClock();

// SIGTERM, SIGINT and SIGHUP end the session as Windows ending does; one that is ignored when
// this is called (nohup's SIGHUP) stays ignored. Other signals keep their dispositions.
void InstallTerminationSignals();
int PendingTerminationSignal();
void ClearTerminationSignal();
// Every top-level window of the program hears that the session ends (WM_ENDSESSION); the
// process goes on. EndSession does that and ends it.
void TellWindowsSessionEnds();
[[noreturn]] void EndSession();

// Every way out of the process ends here: the desktop's pending repaint runs and is on the
// screen before the process goes. FinishDesktop alone is for a path that must end the
// process itself (inside an exit handler, say).
void FinishDesktop();
// The process's exit status for a program that returned `code`: a 0 becomes 1 when the save
// at the end failed (its line on standard error says why).
int ExitStatus(int code);
[[noreturn]] void EndProcess(int code);

}  // namespace win
