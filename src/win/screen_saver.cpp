// The screen-saver switch (SystemParametersInfo): whether the desktop's screen saver is on,
// and turning it off and on again, through the backend's own crash-safe suspend.
#include "win/backend.h"

using namespace win;

BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT) {
  if (!HasBackend()) return FALSE;
  switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
      if (!value) return FALSE;
      *static_cast<BOOL*>(value) = CurrentBackend().ScreenSaverActive() ? TRUE : FALSE;
      return TRUE;
    case SPI_SETSCREENSAVEACTIVE:
      CurrentBackend().SetScreenSaverActive(param != 0);
      return TRUE;
    default:
      return FALSE;
  }
}
