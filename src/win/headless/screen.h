// What the headless screen shows: the desktop with the windows over it, as a plain picture
// (no font): icons with their title boxes, windows with their frames and captions, dialogs
// with their controls in the colours their procedures chose.
#pragma once

#include "win/drawing/image.h"

namespace win::headless {

// The screen over `desktop`, the desktop window's own pixels.
Image ComposeScreen(const Image& desktop);

}  // namespace win::headless
