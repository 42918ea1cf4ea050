// The program's Qt windows as windows of its own desktop window: an application-wide event
// filter reparents each top-level widget into the desktop window as it is first shown.
// Invariant: while the desktop is a window, none of our icon, dialogs or message boxes is a
// top-level window of the real screen, so their rectangles are in the desktop's coordinates.
// No window manager frames them there, so a dialog or box draws its caption itself.
#include "win/x11/window_embed.h"

#include "win/qt/qt_look.h"

#include "win/backend.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace win::x11 {

namespace {

// The caption bar of an embedded dialog or box: its title in white on the active caption's
// blue, across the top of the window's own area, which grows to make room for it.
class CaptionBar final : public QWidget {
 public:
  static constexpr const char* kName = "fennimaw-caption";

  static void AddTo(QWidget* window) {
    if (window->findChild<QWidget*>(kName, Qt::FindDirectChildrenOnly)) return;
    auto* bar = new CaptionBar(window);
    int h = bar->Height();
    if (window->layout()) {
      QMargins m = window->contentsMargins();
      window->setContentsMargins(m.left(), m.top() + h, m.right(), m.bottom());
    } else {
      // Controls at fixed places (a dialog from a template): all of them move down.
      for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != bar) child->move(child->pos() + QPoint(0, h));
      QSize grown = window->size() + QSize(0, h);
      if (window->minimumSize() == window->maximumSize()) window->setFixedSize(grown);
      else window->resize(grown);
    }
    bar->setGeometry(0, 0, window->width(), h);
    bar->raise();
    bar->show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 128));
    p.setPen(Qt::black);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(4, 0, -4, -1), Qt::AlignCenter, parentWidget()->windowTitle());
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) setGeometry(0, 0, parentWidget()->width(), Height());
    if (e->type() == QEvent::WindowTitleChange) update();
    return false;
  }

 private:
  explicit CaptionBar(QWidget* window) : QWidget(window) {
    setObjectName(kName);
    setFont(qt::DialogFont());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
  }
  int Height() const { return fontMetrics().height() + 4; }
};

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
      CaptionBar::AddTo(widget);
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
