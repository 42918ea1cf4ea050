// The layer's pictures and colours as Qt's, for the icons and windows both backends show
// through Qt.
#pragma once

#include "win/drawing/image.h"
#include "win/types.h"

#include <QColor>
#include <QImage>

namespace win::qt {

// An image with alpha: pixels whose alpha is zero come out fully transparent.
QImage ToQImage(const Image& image);
// A Windows colour value (red in the lowest byte) as Qt's.
QColor ToQColor(COLORREF c);

}  // namespace win::qt
