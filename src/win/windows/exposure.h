// The area of the desktop that the window system repainted with its background by itself
// (a window moved off it, a window dragged across it, the desktop window resized), gathered
// until the program takes it. Shared by the layer's files and the backends.
#pragma once

#include "win/geometry/region.h"

namespace win {

void NoteDesktopExposed(const Region& area);
void ResetExposure();

}  // namespace win
