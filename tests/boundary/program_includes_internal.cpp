// A program-part file that reaches past win/win.h into the layer. It must not compile: the
// program's include root holds its own parts and the layer's public headers, and nothing else.
#include "shell/mainwnd.h"
#include "win/win.h"

#include "win/drawing/objects.h"

int BoundaryProbe() { return win::Handles().Live(win::ObjectKind::Window); }
