// The Quix pattern's operations, a row of the pattern table.
#pragma once

#include "win/win.h"

WORD QuixStart();
void QuixStep();
void QuixStop();
