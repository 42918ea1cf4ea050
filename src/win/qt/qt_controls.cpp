// The pieces the dialog widgets are made of: colours, texts and icons in Qt's types, the dialog
// font's own base units, and the control widgets that show only what the model holds.
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include "win/qt/qt_dialogs_internal.h"
#include "win/qt/qt_icon_title.h"

#include "win/drawing/objects.h"

#include <algorithm>

namespace win::qt {

namespace {

// A read-only line shrunk to fit its field stays readable: no smaller than this.
constexpr int kSmallestFitPixels = 13;

}  // namespace

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QString ToQString(const std::string& s) { return QString::fromStdString(s); }

QImage IconImage(HICON icon) {
  IconObject* o = Handles().Find<IconObject>(icon, ObjectKind::Icon);
  if (!o) return QImage();
  QImage q(o->image.width, o->image.height, QImage::Format_ARGB32);
  for (int y = 0; y < o->image.height; ++y)
    for (int x = 0; x < o->image.width; ++x) {
      std::uint32_t px = o->image.At(x, y);
      q.setPixel(x, y, (px >> 24) ? px : 0u);
    }
  return q;
}

BaseUnits MeasureBaseUnits(const QFont& font) {
  QFontMetrics fm(font);
  static const QString letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  BaseUnits u;
  u.x = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
  u.y = std::max(1, fm.height());
  return u;
}

void BlackFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool IsButtonKind(const ControlModel& c, DWORD type) {
  return c.kind == ControlClass::Button && (c.style & BS_TYPEMASK) == type;
}

bool IsCheckBox(const ControlModel& c) {
  return IsButtonKind(c, BS_CHECKBOX) || IsButtonKind(c, BS_AUTOCHECKBOX);
}

void FitReadOnlyText(QLineEdit* edit) {
  if (!edit->isReadOnly()) return;
  QFont font = edit->parentWidget() ? edit->parentWidget()->font() : edit->font();
  const int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  edit->setFont(FaceThatFits(font, edit->text(), edit->width() - 4, px, kSmallestFitPixels + 1));
}

}  // namespace win::qt
