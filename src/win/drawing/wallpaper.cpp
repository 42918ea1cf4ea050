// A teal desktop with a soft pattern of 16-pixel tiles and a gradient, so that moved pixels
// show. Each pixel depends only on its own place.
#include "win/drawing/wallpaper.h"

#include "win/drawing/image.h"
#include "win/types.h"

namespace win {

std::uint32_t WallpaperAt(int x, int y) {
  bool tile = ((x >> 4) + (y >> 4)) & 1;
  int wave = ((x + y) >> 3) % 64;
  int g = 100 + (wave < 32 ? wave : 63 - wave);
  int b = tile ? 128 : 104 + (y >> 3) % 24;
  return PixelOf(RGB(0, g, b));
}

}  // namespace win
