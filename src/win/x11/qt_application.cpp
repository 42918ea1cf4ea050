// The process's QApplication: on the xcb platform unless told otherwise, with the program's
// translations and the exit guard the backend gives it.
#include "win/x11/qt_application.h"

#include "win/x11/qt_look.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace win::x11 {

// xkill on the icon breaks Qt's connection and leaves ours.
bool QtConnectionBroken() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  return c && xcb_connection_has_error(c);
}

QApplication& Application(void (*exitGuard)()) {
  // One per process, made on first use and never destroyed: Qt allows only one, and tests
  // install the backend many times over.
  static int argc = 1;
  static char name[] = "fennimaw";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [exitGuard] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    auto* a = new QApplication(argc, argv);
    a->setQuitOnLastWindowClosed(false);
    LoadTranslations();
    StartTextReport();
    std::atexit(exitGuard);
    return a;
  }();
  return *app;
}

}  // namespace win::x11
