// The icon's title as Qt paints it, the same wherever the icon shows (win/icon/icon_layout.h
// decides its look), and the fitting of a text's face to a width that the title and the
// dialogs' read-only fields share.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace win::qt {

// The largest pixel size from `largest` down to `smallest` at which `text` in `font` takes
// at most `width` pixels (`smallest` when none does).
QFont FaceThatFits(QFont font, const QString& text, int width, int largest, int smallest);

// The title box `box` with `title` centred in it, as it looks with or without the keyboard.
void PaintIconTitle(QPainter& painter, const QRect& box, const QString& title, bool keyed);

// Lends this painting to the layer for the in-memory desktop's icon titles, so that a
// snapshot shows them as the desktops do. Qt paints text only with an application: one is
// made on the offscreen platform, which needs no display.
void LendIconTitles();

}  // namespace win::qt
