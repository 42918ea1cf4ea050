// The title under the program's icon as every desktop shows it: one face, one size rule and
// one rasteriser (Qt's), so the X and Wayland desktops and the in-memory one show the same
// pixels.
#pragma once

#include "win/drawing/image.h"
#include "win/types.h"

#include <QPainter>
#include <QRect>
#include <QString>

namespace win::qt {

// Fills the title box (dark blue when the icon has the keyboard, else white) and draws the
// title centred in it.
void DrawIconTitle(QPainter& p, const QRect& box, const QString& title, bool focused);

// Lends this drawing to the layer for the in-memory desktop's icon titles. Qt draws text only
// with an application: one is made on the offscreen platform, which needs no display.
void LendIconTitles();

}  // namespace win::qt
