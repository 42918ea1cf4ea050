// The Nyoro pattern. Not built yet: its Start answers that it cannot run.
#include "patterns/nyoro/nyoro.h"

WORD NyoroStart() { return 0; }
void NyoroStep() {}
void NyoroStop() {}
