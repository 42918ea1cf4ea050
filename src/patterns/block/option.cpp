// The Block pattern's options dialog. Not built yet.
#include "patterns/block/block.h"

void BlockOption(HWND) {}
