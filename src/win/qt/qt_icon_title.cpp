// The icon's title painted by Qt from the look the icon's layout decides.
#include "win/qt/qt_icon_title.h"

#include "win/icon/icon_layout.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

namespace win::qt {
namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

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

}  // namespace win::qt
