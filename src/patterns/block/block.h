// The Block game's operations, row 4 of the pattern table: Start (returns the timer interval,
// never 0), Step, Stop, and Option, the options dialog.
#pragma once

#include "win/win.h"

WORD BlockStart();
void BlockStep();
void BlockStop();
void BlockOption(HWND owner);
