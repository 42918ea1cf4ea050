// The idle inhibitor over D-Bus.
#include "win/qt/idle_inhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include <cstdlib>

namespace win::qt {

void IdleInhibitor::Inhibit() {
  // A nonzero cookie_ means the inhibitor is already held; asking again would overwrite the cookie
  // needed to release the first request.
  if (cookie_ || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver", bus);
  if (!saver.isValid()) return;
  QDBusReply<uint> reply = saver.call("Inhibit", "fennimaw", "animating the desktop");
  // An error reply leaves cookie_ at 0, so a later Inhibit tries again.
  if (reply.isValid()) cookie_ = reply.value();
}

void IdleInhibitor::Uninhibit() {
  if (!cookie_) return;
  QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver", QDBusConnection::sessionBus());
  if (saver.isValid()) saver.call("UnInhibit", cookie_);
  // Cleared even when the service is gone, or the next Inhibit would return early.
  cookie_ = 0;
}

}  // namespace win::qt
