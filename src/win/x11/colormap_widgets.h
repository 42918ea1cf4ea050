// The program's Qt widgets on a screen whose visual is not TrueColor (an 8-bit PseudoColor
// screen), where Qt's backing stores cannot paint: each top-level widget is rendered in memory
// when Qt would paint it and put on its window by the X desktop, in the colours it allocates.
#pragma once

#include "win/x11/x11_desktop.h"

namespace win::x11 {

// From now on, for the whole application.
void PaintWidgetsThroughColormap(Desktop& desktop);

}  // namespace win::x11
