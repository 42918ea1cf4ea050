/*
 * Decides from a backend's facts whether a window hides the desktop and which rectangle it hides:
 * the drawn frame where that is known and plausible, else the outer box, less the shadow either
 * way.
 */
#include "win/windows/walls.h"

namespace win {

namespace {

RECT Shrunk(RECT r, const Margins& m) {
  r.left += m.left, r.top += m.top, r.right -= m.right, r.bottom -= m.bottom;
  // Margins wider than the box collapse it instead of turning it inside out: x 0-10 with 8 off
  // each side gives 8 and 2, so right becomes 8.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool Within(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

bool IsWall(const WindowFacts& window) {
  return window.shown && window.kind == WindowFacts::Kind::Window;
}

RECT WallOf(const WindowFacts& window) {
  RECT seen = window.outer;
  if (window.client) {
    const RECT& c = *window.client;
    const Margins& d = window.frameDrawn;
    RECT framed{c.left - d.left, c.top - d.top, c.right + d.right, c.bottom + d.bottom};
    // Extents that put the frame outside its own window describe some other frame.
    if (Within(framed, window.outer)) seen = framed;
  }
  return Shrunk(seen, window.shadow);
}

}  // namespace win
