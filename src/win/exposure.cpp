// What the desktop lost to the window system's own repaints since the program last asked. On
// X the server wipes the root under a window dragged across it, between any two Steps; a
// pattern that keeps pictures on the desktop learns here what it has to paint again.
#include "win/exposure.h"

#include "win/objects.h"
#include "win/win.h"

#include <pixman.h>

namespace win {

namespace {

Region& Exposed() {
  static Region exposed;
  return exposed;
}

}  // namespace

void NoteDesktopExposed(const Region& area) { Exposed().Union(area); }
void ResetExposure() { Exposed() = Region(); }

}  // namespace win

using namespace win;

int GetDesktopExposedRgn(HRGN rgn) {
  RegionObject* r = Handles().Find<RegionObject>(rgn, ObjectKind::Region);
  if (!r) return ERROR;
  r->region = Exposed();
  Exposed() = Region();
  if (r->region.Empty()) return NULLREGION;
  return pixman_region_n_rects(r->region.Raw()) == 1 ? SIMPLEREGION : COMPLEXREGION;
}
