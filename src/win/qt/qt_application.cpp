// The process's QApplication: on the backend's platform unless told otherwise, with the
// program's translations and the exit guard the backend gives it.
#include "win/qt/qt_application.h"

#include "win/qt/qt_look.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace win::qt {
namespace {

void (*guard)() = nullptr;
std::atomic<bool> connectionLost{false};
QtMessageHandler previousHandler = nullptr;

// Qt 6.4 ends the process as soon as its connection breaks, right after one warning: on
// Wayland with _exit, without the exit handlers, and on X with exit(1), whose handlers run
// after static objects made later than the guard's registration are gone. So the warning is
// the guard's moment, before any of that. On Wayland it may come on Qt's reading thread,
// while ours runs the program: then the guard runs on ours, and the reading thread holds its
// _exit back a while for it.
bool SaysConnectionBroke(const QString& text) {
  return text.startsWith(QLatin1String("The Wayland connection")) ||
         text.startsWith(QLatin1String("The X11 connection broke"));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (previousHandler) previousHandler(type, context, text);
  if (type != QtWarningMsg || !SaysConnectionBroke(text)) return;
  connectionLost = true;
  if (!guard) return;
  if (QThread::currentThread() == qApp->thread()) {
    guard();
    return;
  }
  QMetaObject::invokeMethod(qApp, guard, Qt::QueuedConnection);
  std::this_thread::sleep_for(std::chrono::seconds(5));
}

}  // namespace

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
    guard = exitGuard;
    std::atexit(exitGuard);
    previousHandler = qInstallMessageHandler(OnQtMessage);
    return a;
  }();
  return *app;
}

bool ConnectionLost() { return connectionLost; }

bool FramesKnown() { return QGuiApplication::platformName() != "wayland"; }

}  // namespace win::qt
