// Icons from the program's resources: LoadIcon reads the XPM picture the program compiled in
// into an icon object of the handle table, with its mask ready for drawing; cursors are the desktop's own, so there are none.
#include "win/dialogs/dialog_internal.h"
#include "win/drawing/icon_image.h"
#include "win/drawing/objects.h"

#include <algorithm>
#include <memory>

namespace win {

void PrepareIconMask(IconObject& icon) {
  const Image& image = icon.image;
  icon.mask.resize(image.pixels.size());
  icon.firstOpaqueRow = image.height;
  icon.endOpaqueRow = 0;
  for (int row = 0; row < image.height; ++row)
    for (int col = 0; col < image.width; ++col) {
      const bool opaque = (image.At(col, row) >> 24) != 0;
      icon.mask[std::size_t(row) * image.width + col] = opaque ? ~0u : 0u;
      if (!opaque) continue;
      icon.firstOpaqueRow = std::min(icon.firstOpaqueRow, row);
      icon.endOpaqueRow = row + 1;
    }
}

}  // namespace win

using namespace win;

HICON LoadIcon(HINSTANCE, const char* name) {
  const ProgramResources* res = CurrentProgramResources();
  if (!res || !res->FindIcon || !name) return HICON();
  const char* const* xpm = res->FindIcon(name);
  if (!xpm) return HICON();
  auto icon = std::make_unique<IconObject>();
  IconImage parsed;
  if (!ParseXpm(xpm, parsed)) return HICON();
  icon->image.width = parsed.width;
  icon->image.height = parsed.height;
  icon->image.pixels = std::move(parsed.argb);
  PrepareIconMask(*icon);
  return HICON{Handles().Add(std::move(icon))};
}

BOOL DestroyIcon(HICON icon) {
  if (!Handles().Find<IconObject>(icon, ObjectKind::Icon)) return FALSE;
  return Handles().Free(icon) ? TRUE : FALSE;
}

HCURSOR LoadCursor(HINSTANCE, int) { return HCURSOR(); }
