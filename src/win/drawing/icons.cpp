// Icons from the program's resources: LoadIcon reads the XPM picture the program compiled in
// into an icon object of the handle table; cursors are the desktop's own, so there are none.
#include "win/dialogs/dialog_internal.h"
#include "win/drawing/icon_image.h"
#include "win/drawing/objects.h"

#include <memory>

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
  return HICON{Handles().Add(std::move(icon))};
}

BOOL DestroyIcon(HICON icon) {
  if (!Handles().Find<IconObject>(icon, ObjectKind::Icon)) return FALSE;
  return Handles().Free(icon) ? TRUE : FALSE;
}

HCURSOR LoadCursor(HINSTANCE, int) { return HCURSOR(); }
