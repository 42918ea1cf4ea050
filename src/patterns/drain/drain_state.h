// The Drain pattern's one state record. BorderCounter stays within 0..100 and lives as long as
// the program; DrainStart sets it to 0.
#pragma once

#include "win/win.h"

struct DrainState {
  SHORT BorderCounter;  // the border is drawn by a Step that finds it 0
};

// The record itself, for the pattern's own file and for anyone who must look inside (tests).
DrainState& GetDrainState();
// The record as Start leaves it; Start and the tests begin here.
void ResetDrainState();
