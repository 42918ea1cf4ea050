// Qt's widgets painted through the X desktop where Qt has no backing store for the visual: an
// application-wide event filter takes each update and exposure of a widget with a window of
// its own (a top-level one, or a native child) before Qt paints it, renders the widget and its
// children into an image and has the desktop put it on the widget's window. Invariant: while
// it is installed, Qt's own painting never runs, so it never reaches the backing store it
// cannot paint on.
#include "win/x11/colormap_widgets.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>

namespace win::x11 {

namespace {

class ColormapPainter final : public QObject {
 public:
  explicit ColormapPainter(Desktop& desktop) : QObject(qApp), desktop_(desktop) {}

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() != QEvent::UpdateRequest && e->type() != QEvent::Expose) return false;
    QWidget* widget = qobject_cast<QWidget*>(object);
    if (!widget)
      if (auto* window = qobject_cast<QWindow*>(object)) widget = WidgetOf(window);
    if (!widget || !widget->windowHandle())
      return false;  // drawn with the native widget it lies in
    if (widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed())
      Paint(widget);
    return true;
  }

 private:
  static QWidget* WidgetOf(QWindow* window) {
    for (QWidget* w : QApplication::allWidgets())
      if (w->windowHandle() == window) return w;
    return nullptr;
  }

  void Paint(QWidget* widget) {
    QImage canvas(widget->size(), QImage::Format_ARGB32);
    canvas.fill(widget->palette().window().color());
    widget->render(&canvas, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    Image picture(canvas.width(), canvas.height());
    for (int y = 0; y < canvas.height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(canvas.constScanLine(y));
      std::copy(row, row + canvas.width(), &picture.At(0, y));
    }
    desktop_.PaintOwnWindow(std::uint32_t(widget->winId()), picture);
  }

  Desktop& desktop_;
};

}  // namespace

void PaintWidgetsThroughColormap(Desktop& desktop) {
  qApp->installEventFilter(new ColormapPainter(desktop));
}

}  // namespace win::x11
