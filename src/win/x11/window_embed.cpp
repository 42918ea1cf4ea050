// The program's Qt windows as windows of its own desktop window: an application-wide event
// filter reparents each top-level widget into the desktop window as it is first shown.
// Invariant: while the desktop is a window, none of our icon, dialogs or message boxes is a
// top-level window of the real screen, so their rectangles are in the desktop's coordinates.
#include "win/x11/window_embed.h"

#include "win/backend.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace win::x11 {

namespace {

class Embedder final : public QObject {
 public:
  void SetSurface(std::uint32_t surface) {
    if (surface_ == surface) return;
    delete parent_;
    parent_ = surface ? QWindow::fromWinId(WId(surface)) : nullptr;
    surface_ = surface;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // Show comes before the native window maps, so the window never appears on the screen.
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || !parent_) return false;
    Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) return false;  // menus stay where they open
    QWindow* handle = widget->windowHandle();
    if (!handle || handle->parent() == parent_) return false;
    handle->setParent(parent_);
    if (type == Qt::Dialog || type == Qt::Sheet) {
      RECT desk = CurrentBackend().ScreenRect();
      // A widget never resized has no size of its own yet; its hint is what it will take.
      QSize size = widget->testAttribute(Qt::WA_Resized) ? widget->size() : widget->sizeHint();
      widget->move(std::max(0, int(desk.right - size.width()) / 2),
                   std::max(0, int(desk.bottom - size.height()) / 2));
    }
    return false;
  }

 private:
  QWindow* parent_ = nullptr;
  std::uint32_t surface_ = 0;
};

}  // namespace

void EmbedTopLevelWidgets(std::uint32_t surface) {
  static Embedder* embedder = [] {
    auto* e = new Embedder;
    qApp->installEventFilter(e);
    return e;
  }();
  embedder->SetSurface(surface);
}

}  // namespace win::x11
