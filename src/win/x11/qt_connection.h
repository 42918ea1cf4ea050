// Whether Qt's own X connection still holds.
#pragma once

namespace win::x11 {

// Whether the X connection Qt holds for the program has broken.
bool QtConnectionBroken();

}  // namespace win::x11
