// Allowed: the public face; forbidden: an internal header of the layer.
#include "win/win.h"
#include "win/geometry/region.h"
