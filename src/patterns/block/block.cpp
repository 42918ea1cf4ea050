// The Block pattern. Not built yet: its Start answers that it cannot run.
#include "patterns/block/block.h"

WORD BlockStart() { return 0; }
void BlockStep() {}
void BlockStop() {}
