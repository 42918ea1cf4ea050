// The title rasteriser a backend lends to the layer.
#include "win/icon/icon_title.h"

namespace win {

namespace {

IconTitleDrawer lent = nullptr;

}  // namespace

void SetIconTitleDrawer(IconTitleDrawer drawer) { lent = drawer; }

bool DrawIconTitle(Image& screen, const RECT& box, const std::string& title, bool focused) {
  if (!lent) return false;
  lent(screen, box, title, focused);
  return true;
}

}  // namespace win
