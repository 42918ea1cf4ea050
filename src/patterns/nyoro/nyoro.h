// The Nyoro pattern's operations, a row of the pattern table.
#pragma once

#include "win/win.h"

WORD NyoroStart();
void NyoroStep();
void NyoroStop();
