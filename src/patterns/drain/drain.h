// The Drain pattern's operations, a row of the pattern table.
#pragma once

#include "win/win.h"

WORD DrainStart();
void DrainStep();
void DrainStop();
