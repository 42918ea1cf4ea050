// The layer's pictures as Qt's, for the icons both backends show through Qt.
#pragma once

#include "win/drawing/image.h"

#include <QImage>

namespace win::qt {

// An image with alpha: pixels whose alpha is zero come out fully transparent.
QImage ToQImage(const Image& image);

}  // namespace win::qt
