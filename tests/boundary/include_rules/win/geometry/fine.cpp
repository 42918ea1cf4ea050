// Allowed: its own folder, the faces, a system header.
#include "win/geometry/rect.h"
#include "win/types.h"
#include <vector>
