// A plain pixel image of the layer: 0xAARRGGBB words, row by row. Memory bitmaps, icons
// (with their alpha as the mask) and the headless framebuffer are all Images.
#pragma once

#include <cstdint>
#include <vector>

namespace win {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB; alpha 0 is a transparent icon pixel

  Image() = default;
  Image(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint32_t& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// A COLORREF (red lowest) as an opaque 0xFFRRGGBB pixel, and back.
constexpr std::uint32_t PixelOf(std::uint32_t colorref) {
  return 0xFF000000u | ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}
constexpr std::uint32_t ColorOf(std::uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

}  // namespace win
