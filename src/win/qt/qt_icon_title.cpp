// The icon's title painted by Qt from the look the icon's layout decides, on the desktops' icons
// and, lent to the layer, on the in-memory desktop's screen.
#include "win/qt/qt_icon_title.h"

#include "win/icon/icon_layout.h"
#include "win/icon/icon_title.h"
#include "win/qt/qt_application.h"
#include "win/qt/qt_image.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace win::qt {
namespace {

void PaintOnImage(Image& screen, const RECT& box, const std::string& title, bool keyed) {
  QImage image(reinterpret_cast<uchar*>(screen.pixels.data()), screen.width, screen.height,
               screen.width * 4, QImage::Format_ARGB32);
  QPainter painter(&image);
  PaintIconTitle(painter, QRect(box.left, box.top, box.right - box.left, box.bottom - box.top),
                 QString::fromStdString(title), keyed);
}

void NoGuard() {}

// A snapshot's output is its picture: Qt's remarks on a session it does not use (no runtime
// folder, say) are no news to its user.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

QFont FaceThatFits(QFont font, const QString& text, int width, int largest, int smallest) {
  for (int px = largest; px >= smallest; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
  }
  return font;
}

void PaintIconTitle(QPainter& painter, const QRect& box, const QString& title, bool keyed) {
  if (box.isEmpty()) return;
  const IconTitleLook look = TitleLook(keyed);
  painter.fillRect(box, ToQColor(look.box));
  painter.setFont(FaceThatFits(painter.font(), title, box.width() - kTitleTextMargin,
                               kTitleLargestFace, kTitleSmallestFace));
  painter.setPen(ToQColor(look.text));
  painter.drawText(box, Qt::AlignCenter, title);
}

void LendIconTitles() {
  // Whatever platform the session names, the in-memory desktop needs none.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(Quiet);
  Application("offscreen", NoGuard);
  SetIconTitleDrawer(PaintOnImage);
}

}  // namespace win::qt
