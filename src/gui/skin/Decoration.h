#pragma once
// The program's look: one tinted palette for every window and the pictures the
// windows show, all drawn at run time so that nothing but code is shipped.

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>

#include "gui/skin/Section.h"

class QApplication;

namespace varnel::gui {

// The skin's colour adjustment: hue turned by 180 degrees, saturation lowered
// by 14 per cent, brightness raised by 10 per cent.
QColor TintColour(const QColor& colour);

// The palette of the skin, every colour passed through TintColour.
QPalette SkinPalette();

// Applies style, palette and a font that shows Chinese to the whole program.
void ApplySkin(QApplication& app);

// Pictures.
QIcon AppIcon();
QPixmap StartPicture(QSize size = QSize(460, 280));
QPixmap SectionBannerPicture(Section section, QSize size = QSize(703, 38));
// Drawn in white for the navigation bar unless another colour is given.
QPixmap NavigationIcon(Section section, QSize size = QSize(36, 34), const QColor& colour = Qt::white);
// The skin's strong colour, for small pictures on light ground.
QColor AccentColour();
QPixmap SupportPicture(QSize size = QSize(150, 56));
QPixmap TopBannerPicture(QSize size = QSize(703, 64));

}  // namespace varnel::gui
