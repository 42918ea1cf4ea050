// The tray icon as Qt shows it: on X a click waits out the double-click time before its menu
// opens, so that a double click opens the window alone, as on the desktop icon.
#include "win/qt/qt_tray.h"

#include "win/qt/own_wait.h"

#include "win/drawing/objects.h"
#include "win/qt/qt_image.h"
#include "win/qt/qt_look.h"
#include "win/windows/window_internal.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace win::qt {

QtTray::QtTray(BringDialogsForward bringForward)
    : bringForward_(std::move(bringForward)),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()),
      click_(std::make_unique<LoopTimer>()) {
  click_->setSingleShot(true);
  QObject::connect(click_.get(), &QTimer::timeout, [this] { PopUpMenu(); });
  // The menu a tray host opens itself (a right click, a StatusNotifierItem's menu) is filled
  // as it opens, so its check follows the autostart entry however that changed.
  QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] { FillMenu(); });
  icon_->setContextMenu(menu_.get());
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
  FillMenu();
}

QtTray::~QtTray() = default;

bool QtTray::Show(const Backend::TrayIcon& tray) {
  window_ = tray.window;
  if (IconObject* icon = Handles().Find<IconObject>(tray.icon, ObjectKind::Icon)) {
    // Pixel by pixel at twice the size too, for trays that show it larger.
    const QPixmap pixmap = QPixmap::fromImage(ToQImage(icon->image));
    QIcon shown(pixmap);
    shown.addPixmap(pixmap.scaled(pixmap.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    icon_->setIcon(shown);
  }
  WindowObject* w = FindWindow(tray.window);
  QString tip = Translated(w ? w->title : std::string());
  if (!tray.tip.empty()) tip += QString::fromUtf8(" \u2014 ") + Translated(tray.tip);
  icon_->setToolTip(tip);
  const bool available = QSystemTrayIcon::isSystemTrayAvailable();
  // On X the icon is shown even with no tray yet: Qt puts it in a tray that comes later (a
  // panel started after the program at login). On Wayland only a StatusNotifierItem host can
  // show it, and Qt's other kind of tray there only warns.
  if (available || QGuiApplication::platformName() != QLatin1String("wayland")) icon_->show();
  return available;
}

void QtTray::Hide() {
  click_->stop();
  menu_->hide();
  icon_->hide();
  window_ = HWND();
}

void QtTray::Activated(int reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      // A Wayland client cannot place a menu of its own at a tray icon (a menu with no window
      // of ours under it becomes a window of its own there): the host's menu (its right click)
      // is the tray's menu, and a click opens the window, as the StatusNotifierItem's Activate
      // means.
      if (QGuiApplication::platformName() == QLatin1String("wayland")) TrayOpen(window_, bringForward_);
      else click_->start(QApplication::doubleClickInterval());
      return;
    case QSystemTrayIcon::DoubleClick:
      click_->stop();
      TrayOpen(window_, bringForward_);
      return;
    default: return;  // the host opens the context menu itself
  }
}

void QtTray::FillMenu() {
  menu_->clear();
  for (const TrayMenuItem& item : TrayMenu(window_)) {
    QAction* action = menu_->addAction(Translated(item.text));
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
    const TrayCommand command = item.command;
    QObject::connect(action, &QAction::triggered, [this, command] { TrayChosen(window_, command, bringForward_); });
  }
}

void QtTray::PopUpMenu() {
  if (!window_.value) return;
  FillMenu();
  menu_->popup(QCursor::pos());
}

}  // namespace win::qt
