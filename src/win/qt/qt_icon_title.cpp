// The icon's title drawn by Qt, on a desktop's icon and on the in-memory desktop's screen.
#include "win/qt/qt_icon_title.h"

#include "win/icon/icon_title.h"
#include "win/qt/qt_application.h"

#include <QFontMetrics>
#include <QImage>

namespace win::qt {

namespace {

void DrawOnImage(Image& screen, const RECT& box, const std::string& title, bool focused) {
  QImage image(reinterpret_cast<uchar*>(screen.pixels.data()), screen.width, screen.height,
               screen.width * 4, QImage::Format_ARGB32);
  QPainter p(&image);
  DrawIconTitle(p, QRect(box.left, box.top, box.right - box.left, box.bottom - box.top),
                QString::fromStdString(title), focused);
}

void NoGuard() {}

// A snapshot's output is its picture: Qt's remarks on a session it does not use (no runtime
// folder, say) are no news to its user.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void DrawIconTitle(QPainter& p, const QRect& box, const QString& title, bool focused) {
  p.fillRect(box, focused ? QColor(0, 0, 128) : QColor(255, 255, 255));
  // The largest face up to 11 pixels that shows the whole title inside its box.
  QFont f = p.font();
  for (int px = 11; px >= 6; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(title) <= box.width() - 4) break;
  }
  p.setFont(f);
  p.setPen(focused ? QColor(255, 255, 255) : QColor(0, 0, 0));
  p.drawText(box, Qt::AlignCenter, title);
}

void LendIconTitles() {
  // Whatever platform the session names, the in-memory desktop needs none.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(Quiet);
  Application("offscreen", NoGuard);
  SetIconTitleDrawer(DrawOnImage);
}

}  // namespace win::qt
