// A build-time tool that turns the program's own icon (IcoFenmaw.xpm, compiled in) into a PNG
// for the desktop's icon theme, scaled up by a whole factor pixel by pixel so it stays crisp.
// Usage: fennimaw_xpm2png SCALE OUT.png
#include "resources/icons/IcoFenmaw.xpm"
#include "win/drawing/icon_image.h"

#include "win/drawing/png.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  char* end = nullptr;
  long scale = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || scale < 1 || scale > 16) {
    std::fprintf(stderr, "usage: fennimaw_xpm2png SCALE(1-16) OUT.png\n");
    return 2;
  }
  win::IconImage icon;
  if (!win::ParseXpm(IcoFenmaw_xpm, icon)) {
    std::fprintf(stderr, "fennimaw_xpm2png: IcoFenmaw.xpm does not read as an icon\n");
    return 1;
  }
  const int width = icon.width * static_cast<int>(scale);
  const int height = icon.height * static_cast<int>(scale);
  win::Image scaled(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      scaled.At(x, y) = icon.argb[static_cast<std::size_t>(y / scale) * icon.width + x / scale];
  if (!win::WritePng(scaled, argv[2], win::PngAlpha::Keep)) {
    std::fprintf(stderr, "fennimaw_xpm2png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
