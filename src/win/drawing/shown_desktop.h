// What the desktop surface shows, pixel by pixel, as far as the layer can vouch for it (a
// colour it filled, the background it repainted, or unknown), and what the drawing since the
// last send wants there. A send hands the backend only the pixels whose wanted state differs
// from the shown one, so a pattern that wipes an area and draws most of it back sends only
// what changed, and each pixel still ends as the calls left it, in their order.
// Invariant: a pixel's shown state, unless unknown, is what the surface shows there; whatever
// the layer cannot vouch for (an exposure, a window over the desktop, an image put, an area
// copied, a new surface) is forgotten first.
#pragma once

#include "win/geometry/raster.h"
#include "win/geometry/region.h"
#include "win/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace win {

// A desktop line the drawing code keeps between calls (its runs, clipped, sorted by row), and
// what the shadow remembers of its last drawing. Made anew whenever its runs change.
struct ShownLine {
  std::shared_ptr<const std::vector<raster::Span>> spans;
  RECT box{};               // round its runs
  std::size_t pixels = 0;
  // One run a row, rows one after another, both ends moving one way (+1 or -1), or 0.
  int slope = 0;
  std::uint64_t batch = 0;  // the send it was last drawn before, and its place in that batch
  std::uint32_t order = 0;
  int state = 0;
};
ShownLine MakeShownLine(std::vector<raster::Span> spans);

// The pixels of `spans` (each inside the desktop) are to show `color`, or the background.
void WantFilled(const std::vector<raster::Span>& spans, COLORREF color);
void WantBackground(const Region& area);
// As WantFilled; a line drawn again as it was before the last send is looked at only where
// this batch's drawing has marked pixels before it.
void WantLine(ShownLine& line, COLORREF color);
// Sends to the backend what the wanted pixels change: the background repainted first, then
// each colour's runs.
void SendWanted();
// The surface may show anything there now.
void ForgetShown(const Region& area);
void ForgetAllShown();
// A fresh layer: nothing known, nothing wanted, and no memory held.
void ResetShownDesktop();

}  // namespace win
