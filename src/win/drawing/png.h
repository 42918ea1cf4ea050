// The program's one PNG writer: the snapshot, the desktop tests' screenshots and the icon
// theme's pictures all go through it; and the reader the tests check pictures with.
// libpng's simplified interface does the work, so no longjmp ever crosses our frames.
#pragma once

#include "win/drawing/image.h"

#include <string>

namespace win {

enum class PngAlpha { Drop, Keep };

// Writes the image as an 8-bit RGB file (RGBA with PngAlpha::Keep), top row first. False when
// the file cannot be written or the image is empty, with errno saying why; a failed write may
// leave a partial file, and never removes one.
bool WritePng(const Image& image, const std::string& path, PngAlpha alpha = PngAlpha::Drop);

// A PNG file as 0xAARRGGBB pixels; an empty image when it cannot be read.
Image ReadPng(const std::string& path);

}  // namespace win
