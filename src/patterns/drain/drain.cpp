// The Drain pattern. Not built yet: its Start answers that it cannot run.
#include "patterns/drain/drain.h"

WORD DrainStart() { return 0; }
void DrainStep() {}
void DrainStop() {}
