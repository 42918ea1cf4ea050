// What a new frame changes on screen. The compositor composes again exactly the damage it is
// told, and once more for each older buffer of its own, so damage wider than the change costs
// it every time: a pattern that wipes an area and draws most of it back (the trails of Quix)
// changes far fewer pixels than it touches.
#pragma once

#include "win/geometry/region.h"

#include <cstdint>

namespace win::wayland {

// Rows of a box of damage: more rows send more pixels that did not change, fewer send more
// boxes, each of which the compositor composes on its own.
inline constexpr int kChangedBandRows = 8;
// Columns without a change that part two boxes of one band: Quix's new lines and the old ones
// it wipes cross a band far apart, and one box round both would send all that lies between.
inline constexpr int kChangedGap = 64;

// Where `next` differs from `shown` within `area`, both images with rows `stride` pixels
// apart and null for one that reads 0 throughout: in each band of kChangedBandRows rows
// (counted from row 0), a box round each group of differing pixels that kChangedGap unchanged
// columns (counted in blocks from the area's left) part from the next.
Region ChangedBoxes(const std::uint32_t* next, const std::uint32_t* shown, int stride, const RECT& area);

}  // namespace win::wayland
