// The Block pattern's operations, a row of the pattern table.
#pragma once

#include "win/win.h"

WORD BlockStart();
void BlockStep();
void BlockStop();
void BlockOption(HWND owner);
