// An icon picture as the layer keeps it, and the reader that makes one from an XPM 3 array
// compiled into the program. Every pixel is either fully opaque or fully transparent.
#pragma once

#include <cstdint>
#include <vector>

namespace win {

// Pixels row by row from the top left, 0xAARRGGBB. Alpha is 0 (transparent, and then the
// whole value is 0) or 255. An image that failed to load has width and height 0 and no pixels.
struct IconImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

// Reads an XPM 3 array of the form the build includes: a values line "w h ncolors cpp"
// (optionally followed by a hot spot "x y"), ncolors colour lines whose `c` key gives
// "#RRGGBB", "None" or one of the names black, white, red, green, blue, yellow, magenta,
// cyan, then h rows of exactly w * cpp characters. Width, height and the number of colours
// are 1 to 256; cpp is 1 or 2; no two colours share their characters.
// It reads at most 1 + ncolors + h entries of the array and never beyond the terminating
// NUL of any of them. On any fault it returns false and leaves `out` empty.
bool ParseXpm(const char* const* xpm, IconImage& out);

}  // namespace win
