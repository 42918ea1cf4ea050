// PNG files through libpng's simplified interface, encoded in memory and then written out by
// us: png_image_write_to_file removes its target when a write fails, which must never happen
// to a file (or, for root, a device) that was there before.
#include "win/drawing/png.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace win {

namespace {

// The image as bytes in the order PNG_FORMAT_RGB(A) reads them, so the file does not depend
// on the byte order of the machine.
std::vector<std::uint8_t> Bytes(const Image& image, bool keepAlpha) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(image.pixels.size() * (keepAlpha ? 4 : 3));
  for (std::uint32_t px : image.pixels) {
    bytes.push_back(static_cast<std::uint8_t>(px >> 16));
    bytes.push_back(static_cast<std::uint8_t>(px >> 8));
    bytes.push_back(static_cast<std::uint8_t>(px));
    if (keepAlpha) bytes.push_back(static_cast<std::uint8_t>(px >> 24));
  }
  return bytes;
}

}  // namespace

bool WritePng(const Image& image, const std::string& path, PngAlpha alpha) {
  if (image.width <= 0 || image.height <= 0) {
    errno = EINVAL;
    return false;
  }
  const bool keep = alpha == PngAlpha::Keep;
  std::vector<std::uint8_t> bytes = Bytes(image, keep);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = keep ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // The first call measures, the second encodes.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, bytes.data(), 0, nullptr)) {
    png_image_free(&png);
    errno = ENOMEM;
    return false;
  }
  std::vector<std::uint8_t> encoded(size);
  bool ok = png_image_write_to_memory(&png, encoded.data(), &size, 0, bytes.data(), 0, nullptr) != 0;
  png_image_free(&png);
  if (!ok) {
    errno = ENOMEM;
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  errno = 0;
  bool written = std::fwrite(encoded.data(), 1, size, f) == size;
  int error = errno;
  if (std::fclose(f) != 0) {
    if (written || error == 0) error = errno;
    written = false;
  }
  if (!written) errno = error != 0 ? error : EIO;
  return written;
}

Image ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return Image();
  png.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in a little-endian word
  Image image(int(png.width), int(png.height));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return Image();
  }
  return image;
}

}  // namespace win
