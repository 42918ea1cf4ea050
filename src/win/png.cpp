// PNG files through png_image_write_to_file: the pixels are laid out as bytes first, so the
// file does not depend on the byte order of the machine.
#include "win/png.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace win {

bool WritePng(const Image& image, const std::string& path, PngAlpha alpha) {
  if (image.width <= 0 || image.height <= 0) return false;
  const bool keep = alpha == PngAlpha::Keep;
  const std::size_t channels = keep ? 4 : 3;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(image.pixels.size() * channels);
  for (std::uint32_t px : image.pixels) {
    bytes.push_back(static_cast<std::uint8_t>(px >> 16));
    bytes.push_back(static_cast<std::uint8_t>(px >> 8));
    bytes.push_back(static_cast<std::uint8_t>(px));
    if (keep) bytes.push_back(static_cast<std::uint8_t>(px >> 24));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = keep ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  bool written = png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return written;
}

}  // namespace win
