// The cost meter the desktop benchmark reads: Steps, sleeps and our X connection's replies
// and blocking waits, with the process's CPU time, all counted from a warm-up Step on so that
// start-up does not weigh on the per-Step figures. Off unless FENNIMAW_X11_COUNTS is set;
// then one line goes to stderr at exit.
#pragma once

#include "win/x11/x11_desktop.h"

namespace win::x11 {

// Reads FENNIMAW_X11_COUNTS once; when set, arranges the report at exit.
void StartCostMeter();
// A timer message was dispatched; `now` is what our connection has cost so far.
void MeterStep(const ConnectionCounts& now);
// The loop is about to sleep.
void MeterSleep(const ConnectionCounts& now);

}  // namespace win::x11
