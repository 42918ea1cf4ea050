// Qt's own X connection, as the x11 backend's exit guard asks after it.
#include "win/x11/qt_connection.h"

#include <QApplication>

#include <xcb/xcb.h>

namespace win::x11 {

// xkill on the icon breaks Qt's connection and leaves ours.
bool QtConnectionBroken() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  return c && xcb_connection_has_error(c);
}

}  // namespace win::x11
