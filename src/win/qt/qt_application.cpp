// The process's QApplication: on the backend's platform unless told otherwise, with the
// program's translations and the exit guard the backend gives it.
#include "win/qt/qt_application.h"

#include "win/qt/qt_look.h"

#include <QThread>

#include <atomic>
#include <cstdio>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace win::qt {
namespace {

void (*guard)() = nullptr;
std::atomic<bool> connectionLost{false};
QtMessageHandler previousHandler = nullptr;

// Warnings of Qt's that say nothing to the user: the Wayland seat's keyboard leaving a surface
// of ours that Qt does not know (our desktop and icon take the keyboard themselves), a window
// Qt finds no top level as the windows go at the end of --window mode, and a warning said
// again (Qt tells a broken connection twice). Qt may warn on its reading thread too.
constexpr const char* kQtNoise[] = {"Ignoring unexpected wl_keyboard.leave", "must be a top level window"};
std::mutex lastWarningLock;
QString lastWarning;

bool Spurious(QtMsgType type, const QString& text) {
  if (type != QtWarningMsg && type != QtInfoMsg && type != QtDebugMsg) return false;
  for (const char* noise : kQtNoise)
    if (text.contains(QLatin1String(noise))) return true;
  std::lock_guard<std::mutex> hold(lastWarningLock);
  if (text == lastWarning) return true;
  lastWarning = text;
  return false;
}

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
  if (!Spurious(type, text) && previousHandler) previousHandler(type, context, text);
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

// While the application is made: Qt aborts the process when its platform plugin is missing
// or does not load (status 134, after a page of advice), which on a package installed without
// it is no crash of ours but a missing package. So one line names the package and the status
// is 2, as for no display at all; Qt's warnings meanwhile are held back, and passed on once the
// application stands.
struct StartMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
std::vector<StartMessage>* heldBack = nullptr;

void OnQtStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const char* package = platform == "wayland" ? "qt6-wayland" : platform == "xcb" ? "libqt6gui6" : nullptr;
    std::fprintf(stderr, "fennimaw: Qt's platform plugin '%s' is missing or does not load; %s%s\n",
                 platform.constData(), package ? "install the Debian package " : "see QT_QPA_PLATFORM",
                 package ? package : "");
    std::_Exit(2);
  }
  if (heldBack) heldBack->push_back({type, context.category, text});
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
    std::vector<StartMessage> held;
    heldBack = &held;
    const QtMessageHandler before = qInstallMessageHandler(OnQtStartMessage);
    auto* a = new QApplication(argc, argv);
    qInstallMessageHandler(before);
    heldBack = nullptr;
    for (const StartMessage& m : held)
      qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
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
