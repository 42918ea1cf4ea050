// A build-time tool that turns the program's own icon (IcoFenmaw.xpm, compiled in) into a PNG
// for the desktop's icon theme, scaled up by a whole factor pixel by pixel so it stays crisp.
// Usage: fennimaw_xpm2png SCALE OUT.png
#include "resources/icons/IcoFenmaw.xpm"
#include "win/icon_image.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Writes `rgba` (width * height pixels, 4 bytes each) as an 8-bit RGBA PNG.
bool WritePng(const char* path, int width, int height, const std::vector<png_byte>& rgba) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "fennimaw_xpm2png: %s: %s\n", path, std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::fprintf(stderr, "fennimaw_xpm2png: %s: cannot write the PNG\n", path);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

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
  std::vector<png_byte> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = icon.argb[static_cast<std::size_t>(y / scale) * icon.width + x / scale];
      png_byte* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      out[0] = (p >> 16) & 0xFF;
      out[1] = (p >> 8) & 0xFF;
      out[2] = p & 0xFF;
      out[3] = (p >> 24) & 0xFF;
    }
  }
  return WritePng(argv[2], width, height, rgba) ? 0 : 1;
}
