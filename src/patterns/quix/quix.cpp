// The Quix pattern. Not built yet: its Start answers that it cannot run.
#include "patterns/quix/quix.h"

WORD QuixStart() { return 0; }
void QuixStep() {}
void QuixStop() {}
