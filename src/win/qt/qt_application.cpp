// The process's QApplication: on the backend's platform unless told otherwise, with the
// program's translations and the exit guard the backend gives it.
#include "win/qt/qt_application.h"

#include "win/qt/qt_look.h"

#include <cstdlib>

namespace win::qt {

QApplication& Application(const char* platform, void (*exitGuard)()) {
  // One per process, made on first use and never destroyed: Qt allows only one, and tests
  // install the backend many times over.
  static int argc = 1;
  static char name[] = "fennimaw";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [platform, exitGuard] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", platform);
    // Qt's own event loop rather than glib's: each wait (twenty a second while a pattern runs)
    // then costs fewer calls, and turning a descriptor's watch off or on wakes nothing.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    auto* a = new QApplication(argc, argv);
    a->setQuitOnLastWindowClosed(false);
    LoadTranslations();
    StartTextReport();
    std::atexit(exitGuard);
    return a;
  }();
  return *app;
}

bool FramesKnown() { return QGuiApplication::platformName() != "wayland"; }

}  // namespace win::qt
