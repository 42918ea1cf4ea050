// The icon's title on an image of the layer (the in-memory desktop's screen): the layer has
// no text rasteriser of its own, so a backend that has one lends it, and every desktop shows
// the same pixels. Without one the title is a plain white box.
#pragma once

#include "win/drawing/image.h"
#include "win/types.h"

#include <string>

namespace win {

using IconTitleDrawer = void (*)(Image& screen, const RECT& box, const std::string& title, bool focused);
void SetIconTitleDrawer(IconTitleDrawer drawer);
// The title box filled and the title drawn in it, on `screen`, by the lent rasteriser; false
// when none was lent.
bool DrawIconTitle(Image& screen, const RECT& box, const std::string& title, bool focused);

}  // namespace win
