// The program's icon on the X desktop: its window, shaped to the cell and the title box and
// grounded on the desktop's background, its picture, and its input.
#include "win/x11/x11_icon.h"

#include <QBackingStore>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/qt/qt_icon_title.h"
#include "win/qt/qt_image.h"

#include <algorithm>

namespace win::x11 {

namespace {

POINT ToPoint(const QPoint& p) { return POINT{p.x(), p.y()}; }

}  // namespace

// The picture of an icon: its opaque pixels and its title box, shaped to them, taking no
// input (the ground under it does). Painted from a backing store of its own; where Qt has
// none for the screen's visual (an 8-bit PseudoColor screen), painted in memory and put on
// the window by the X desktop, in the colours it allocates.
class IconPicture final : public QWindow {
 public:
  IconPicture(Desktop& desktop, QWindow* ground);
  void Set(const QImage& icon, const QPoint& iconAt, const QString& title, const QRect& titleBox,
           bool focused);

 protected:
  void exposeEvent(QExposeEvent*) override { Render(); }
  void resizeEvent(QResizeEvent*) override { Render(); }

 private:
  void Render();
  void Paint(QPainter& p, const QRect& all);

  Desktop& desktop_;
  QBackingStore store_;
  QImage icon_;
  QPoint iconAt_;
  QString title_;
  QRect titleBox_;
  bool focused_ = false;
};

IconPicture::IconPicture(Desktop& desktop, QWindow* ground)
    : QWindow(ground), desktop_(desktop), store_(this) {
  setSurfaceType(QSurface::RasterSurface);
  setFlag(Qt::WindowTransparentForInput);
}

void IconPicture::Set(const QImage& icon, const QPoint& iconAt, const QString& title,
                      const QRect& titleBox, bool focused) {
  // A drag updates the icon at every motion; the picture only when it changes.
  if (icon == icon_ && iconAt == iconAt_ && title == title_ && titleBox == titleBox_ && focused == focused_)
    return;
  icon_ = icon;
  iconAt_ = iconAt;
  title_ = title;
  titleBox_ = titleBox;
  focused_ = focused;
  // Only the icon's opaque pixels and the title box are the picture: the ground shows the
  // desktop through the rest.
  QRegion shape(titleBox);
  shape += QRegion(QBitmap::fromImage(icon.createAlphaMask())).translated(iconAt);
  setMask(shape);
  Render();
}

void IconPicture::Render() {
  if (!isExposed() || width() <= 0 || height() <= 0) return;
  QRect all(QPoint(0, 0), size());
  store_.resize(size());
  if (desktop_.ColoursThroughColormap()) {
    QImage canvas(size(), QImage::Format_ARGB32);
    {
      QPainter p(&canvas);
      Paint(p, all);
    }
    Image picture(canvas.width(), canvas.height());
    for (int y = 0; y < canvas.height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(canvas.constScanLine(y));
      std::copy(row, row + canvas.width(), &picture.At(0, y));
    }
    desktop_.PaintOwnWindow(std::uint32_t(winId()), picture);
    return;
  }
  store_.beginPaint(all);
  {
    QPainter p(store_.paintDevice());
    Paint(p, all);
  }
  store_.endPaint();
  store_.flush(all);
}

void IconPicture::Paint(QPainter& p, const QRect& all) {
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(all, Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(iconAt_, icon_);
  qt::PaintIconTitle(p, titleBox_, title_, focused_);
}

IconWindow::IconWindow(Desktop& desktop, QWindow* surfaceParent, HWND hwnd)
    : QWindow(static_cast<QWindow*>(nullptr)),
      desktop_(desktop),
      surfaceParent_(surfaceParent),
      hwnd_(hwnd),
      input_(hwnd, *this) {
  setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
           Qt::WindowStaysOnBottomHint);
  if (surfaceParent_) setParent(surfaceParent_);
  picture_ = new IconPicture(desktop_, this);
  clickTimer_.setSingleShot(true);
  clickTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&clickTimer_, &QTimer::timeout, this, [this] { input_.Tick(); });
  if (WindowObject* w = FindWindow(hwnd)) {
    RECT frame = IconFrameRect(*w);
    setGeometry(QRect(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top));
  }
  create();
}

IconWindow::~IconWindow() {
  if (menu_) menu_->deleteLater();
}

void IconWindow::Update() {
  WindowObject* w = FindWindow(hwnd_);
  if (!w || orphaned_) return;
  QString title = QString::fromStdString(w->title);
  if (this->title() != title) setTitle(title);
  IconObject* icon = Handles().Find<IconObject>(w->icon, ObjectKind::Icon);
  QImage image = icon ? qt::ToQImage(icon->image) : QImage(kIconSize, kIconSize, QImage::Format_ARGB32);
  if (!icon) image.fill(qt::ToQColor(kLightGray));
  // The window is the cell and the title box, as the layer counts them covered.
  RECT frame = IconFrameRect(*w);
  QRect geometry(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  if (this->geometry() != geometry) setGeometry(geometry);
  desktop_.ShowSurfaceBackground(Id(), frame);
  QRegion shape;
  for (const RECT& r : CoverOf(*w).Rects())
    shape += QRect(r.left - frame.left, r.top - frame.top, r.right - r.left, r.bottom - r.top);
  if (mask() != shape) setMask(shape);
  RECT box = IconTitleRect(*w);
  picture_->setGeometry(QRect(QPoint(0, 0), geometry.size()));
  picture_->Set(image, QPoint(w->minPosition.x - frame.left, w->minPosition.y - frame.top), title,
                QRect(box.left - frame.left, box.top - frame.top, box.right - box.left,
                      box.bottom - box.top),
                QGuiApplication::focusWindow() == this);
  if (!picture_->isVisible()) picture_->show();
}

void IconWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (!input_.Moving()) requestActivate();  // the keyboard follows the click, for Enter
  input_.ButtonDown(ToPoint(e->globalPosition().toPoint() - SurfaceOrigin()), e->timestamp());
}

void IconWindow::mouseMoveEvent(QMouseEvent* e) {
  input_.Motion(ToPoint(e->globalPosition().toPoint() - SurfaceOrigin()));
}

void IconWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  input_.ButtonUp(ToPoint(e->globalPosition().toPoint() - SurfaceOrigin()));
}

void IconWindow::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: input_.Key(IconKey::Enter); break;
    case Qt::Key_Escape: input_.Key(IconKey::Escape); break;
    default: QWindow::keyPressEvent(e); break;
  }
}

// A taskbar's or window manager's Close (WM_DELETE_WINDOW) is the system asking the program's
// window to close: WM_CLOSE, as the icon's own menu sends, and the icon stays until it goes.
void IconWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  events::CloseAsked(hwnd_);
}

void IconWindow::ShowMenu() {
  if (menu_) menu_->close();
  auto* menu = new QMenu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction("&Restore", this, [this] { input_.Command(IconCommand::Restore); });
  menu->addAction("&Move", this, [this] { input_.Command(IconCommand::Move); });
  menu->addSeparator();
  menu->addAction("&Close", this, [this] { input_.Command(IconCommand::Close); });
  menu_ = menu;
  // popup, not exec: a nested loop here would stop the pattern while the menu is open.
  menu->popup(mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

void IconWindow::CapturePointer(bool capture) {
  if (!capture) {
    setMouseGrabEnabled(false);
    setKeyboardGrabEnabled(false);
    return;
  }
  // The menu that asked for the Move lets go of the pointer as it closes: take it after.
  QTimer::singleShot(0, this, [this] {
    if (!input_.Moving()) return;
    setMouseGrabEnabled(true);
    setKeyboardGrabEnabled(true);
  });
}

POINT IconWindow::Pointer() {
  QPoint p = QCursor::pos() - SurfaceOrigin();
  return POINT{p.x(), p.y()};
}

void IconWindow::WakeAt(std::uint64_t time) {
  std::uint64_t now = CurrentBackend().Now();
  clickTimer_.start(int(std::min<std::uint64_t>(time > now ? time - now : 0, 1u << 30)));
}

}  // namespace win::x11
