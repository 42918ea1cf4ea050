// Forbidden: a backend reaching up into the program.
#include "win/geometry/rect.h"
#include "shell/mainwnd.h"
