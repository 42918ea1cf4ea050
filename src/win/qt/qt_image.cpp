/*
 * Copies pictures and colours into Qt values that share no source memory.
 */
#include "win/qt/qt_image.h"

namespace win::qt {

QImage ToQImage(const Image& image) {
  QImage q(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t px = image.At(x, y);
      // Leftover colour under zero alpha is dropped: 0x00FF8040 becomes 0.
      q.setPixel(x, y, (px >> 24) ? px : 0u);
    }
  return q;
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace win::qt
