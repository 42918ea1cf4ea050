// What the desktop lost to the window system's own repaints since the program last asked. On
// X the server wipes the root under a window dragged across it, between any two Steps; a
// pattern that keeps pictures on the desktop learns here what it has to paint again.
#include "win/windows/exposure.h"

#include "win/drawing/objects.h"
#include "win/win.h"

#include <pixman.h>

namespace win {

namespace {

Region& Exposed() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static Region& exposed = *new Region;
  return exposed;
}

}  // namespace

// While no pattern takes it the area only grows; past this many rectangles its bounding box
// stands in, which repaints more than was wiped but never less.
constexpr int kMostRects = 64;

void NoteDesktopExposed(const Region& area) {
  Region& exposed = Exposed();
  exposed.Union(area);
  if (pixman_region_n_rects(exposed.Raw()) > kMostRects) exposed = Region(exposed.Extents());
}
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
