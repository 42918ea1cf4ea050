// The program's icon on the X desktop: a window of Qt's over the icon's cell and title box,
// its picture, and the raw input it hands the shared icon model (win/icon_input.h).
#pragma once

#include <functional>

#include "win/icon/icon_input.h"
#include "win/x11/x11_desktop.h"
#include "win/qt/own_wait.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <cstdint>

namespace win::x11 {

class IconPicture;

// The program's minimized window on the desktop: a frameless window over the icon's cell and
// title box, whose own pixels are the desktop's background (ParentRelative, set on our
// connection), with the picture over it. The whole cell and box take the user's hand, and
// the shared icon model answers it.
class IconWindow final : public QWindow, public IconHost {
 public:
  IconWindow(Desktop& desktop, QWindow* surfaceParent, HWND hwnd);
  ~IconWindow() override;
  void Update();
  // Another client destroyed the native window: nothing may touch it any more.
  void Orphan() {
    orphaned_ = true;
    clickTimer_.stop();
    if (menu_) menu_->close();
  }
  std::uint32_t Id() { return std::uint32_t(winId()); }

  // IconHost
  void ShowMenu() override;
  void CapturePointer(bool capture) override;
  void WakeAt(std::uint64_t time) override;
  POINT Pointer() override;
  unsigned DoubleClickTime() const override {
    return unsigned(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  }
  bool RestoreMinimised() override { return restoreMinimised_ && restoreMinimised_(); }
  // What a window manager minimised in the window's stead (its dialogs), brought back.
  void SetRestoreMinimised(std::function<bool()> restore) { restoreMinimised_ = std::move(restore); }

 protected:
  // Qt sends a window both the second press and a double-click event after it; the model
  // tells double clicks itself, from the presses, so only these three are its input.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void focusInEvent(QFocusEvent*) override { Update(); }
  void focusOutEvent(QFocusEvent*) override { Update(); }

 private:
  // Where the desktop's (0, 0) lies on the screen: the icon's input is in desktop coordinates.
  QPoint SurfaceOrigin() const {
    return surfaceParent_ ? surfaceParent_->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  }

  Desktop& desktop_;
  QWindow* surfaceParent_;  // the desktop's window, with --window: the icon lies in it
  HWND hwnd_;
  IconInput input_;
  IconPicture* picture_;
  qt::LoopTimer clickTimer_;
  QPointer<QMenu> menu_;
  bool orphaned_ = false;
  std::function<bool()> restoreMinimised_;
};

}  // namespace win::x11
