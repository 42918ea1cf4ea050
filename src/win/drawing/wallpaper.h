// The layer's own wallpaper: what the headless desktop shows, and what a desktop of our own
// (--window) shows, so that moved and erased pixels look the same on both.
#pragma once

#include <cstdint>

namespace win {

// The wallpaper's pixel (0xFFRRGGBB) at any point: a teal pattern of tiles and a gradient,
// the same on a desktop of any size.
std::uint32_t WallpaperAt(int x, int y);

}  // namespace win
