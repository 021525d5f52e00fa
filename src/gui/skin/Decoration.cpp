/*
 * Draws the program's whole look in code: the Fusion palette, the font, the application icon, the
 * start picture, banners, section icons and the support badge. Every skin colour starts as one of
 * the warm constants below and passes through TintColour, so the three adjustment values alone
 * decide the final hue. The private Draw functions trace each section's outline as fractions of
 * the given rectangle with whatever pen the caller set, which lets NavigationIcon draw them at any
 * size.
 */
#include "gui/skin/Decoration.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace varnel::gui {

namespace {

// Used only by TintColour: a half turn of the hue, then a relative cut in saturation and a move of
// brightness toward full.
constexpr int kHueTurn = 180;
constexpr int kSaturationChange = -14;  // per cent
constexpr int kBrightnessChange = 10;   // per cent

// The untinted skin: warm colours that the adjustment turns into the
// program's blue-green.
const QColor kSkinDark(0x8a, 0x3c, 0x12);
const QColor kSkinMid(0xd9, 0x6a, 0x2b);
const QColor kSkinLight(0xf6, 0xd7, 0xc0);
const QColor kSkinPale(0xfb, 0xf0, 0xe8);

// Each call tints again, so a change to the adjustment values reaches every use.
QColor Dark() { return TintColour(kSkinDark); }
QColor Mid() { return TintColour(kSkinMid); }
QColor Light() { return TintColour(kSkinLight); }

// The gradient runs vertically, from `top` at the rectangle's top edge to `bottom` at its bottom
// edge.
void FillGradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
}

// Round caps and joins keep thin icon strokes soft; the colour is white unless NavigationIcon
// passes another.
QPen WhitePen(qreal width, const QColor& colour = Qt::white) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void DrawHome(QPainter& p, const QRectF& r) {
  QPainterPath roof;
  // The roof peaks at 10% from the top and ends halfway down, overlapping the body, which starts
  // at 45%.
  roof.moveTo(r.left() + r.width() * 0.1, r.top() + r.height() * 0.5);
  roof.lineTo(r.center().x(), r.top() + r.height() * 0.1);
  roof.lineTo(r.right() - r.width() * 0.1, r.top() + r.height() * 0.5);
  p.drawPath(roof);
  p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.45, r.width() * 0.5, r.height() * 0.45));
}

void DrawTag(QPainter& p, const QRectF& r) {
  QPainterPath tag;
  tag.moveTo(r.left() + r.width() * 0.15, r.top() + r.height() * 0.2);
  tag.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.2);
  tag.lineTo(r.right() - r.width() * 0.1, r.center().y());
  tag.lineTo(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.2);
  tag.lineTo(r.left() + r.width() * 0.15, r.bottom() - r.height() * 0.2);
  tag.closeSubpath();
  p.drawPath(tag);
  // This hole keeps a fixed 2.5 px radius at every icon size.
  p.drawEllipse(QPointF(r.left() + r.width() * 0.32, r.center().y()), 2.5, 2.5);
}

void DrawList(QPainter& p, const QRectF& r) {
  for (int i = 0; i < 4; ++i) {
    // Four rows at 20%, 40%, 60% and 80% of the height, each a dot followed by a line.
    const qreal y = r.top() + r.height() * (0.2 + 0.2 * i);
    p.drawPoint(QPointF(r.left() + r.width() * 0.18, y));
    p.drawLine(QPointF(r.left() + r.width() * 0.32, y), QPointF(r.right() - r.width() * 0.12, y));
  }
}

void DrawShop(QPainter& p, const QRectF& r) {
  const QRectF awning(r.left() + r.width() * 0.1, r.top() + r.height() * 0.15, r.width() * 0.8, r.height() * 0.25);
  p.drawRect(awning);
  for (int i = 1; i < 4; ++i) {
    // Three dividers at a quarter, half and three quarters of the awning's width.
    const qreal x = awning.left() + awning.width() * i / 4;
    p.drawLine(QPointF(x, awning.top()), QPointF(x, awning.bottom()));
  }
  p.drawRect(QRectF(awning.left() + 2, awning.bottom(), awning.width() - 4, r.height() * 0.45));
  p.drawRect(
      QRectF(r.center().x() - r.width() * 0.1, r.bottom() - r.height() * 0.32, r.width() * 0.2, r.height() * 0.17));
}

void DrawGear(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  const qreal outer = std::min(r.width(), r.height()) * 0.42;
  for (int i = 0; i < 8; ++i) {
    // Eight teeth, one every 45 degrees, each running from 70% of the outer radius to its full
    // length; the ring at 68% sits just inside their inner ends.
    const qreal a = i * M_PI / 4;
    p.drawLine(QPointF(c.x() + std::cos(a) * outer * 0.7, c.y() + std::sin(a) * outer * 0.7),
               QPointF(c.x() + std::cos(a) * outer, c.y() + std::sin(a) * outer));
  }
  p.drawEllipse(c, outer * 0.68, outer * 0.68);
  p.drawEllipse(c, outer * 0.25, outer * 0.25);
}

void DrawHelp(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  const qreal rad = std::min(r.width(), r.height()) * 0.42;
  p.drawEllipse(c, rad, rad);
  QFont f = p.font();
  // The question mark's pixel size follows the circle: a 40 px square gives a radius of about 16.8
  // and a font of 23 px.
  f.setPixelSize(int(rad * 1.4));
  f.setBold(true);
  p.setFont(f);
  p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
}

void DrawExit(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  const qreal rad = std::min(r.width(), r.height()) * 0.38;
  const QRectF arc(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad);
  // Qt measures arcs in sixteenths of a degree. The arc starts at 120° and runs 300°, ending at
  // 60°, which leaves a gap at the top for the vertical stroke.
  p.drawArc(arc, 120 * 16, 300 * 16);
  p.drawLine(QPointF(c.x(), c.y() - rad * 1.15), QPointF(c.x(), c.y() - rad * 0.1));
}

}  // namespace

QColor TintColour(const QColor& colour) {
  int h = 0, s = 0, v = 0, a = 0;
  colour.getHsv(&h, &s, &v, &a);
  // The turn wraps around 360, so a hue of 22 becomes 202.
  if (h >= 0) h = (h + kHueTurn) % 360;  // h is -1 for greys, which have no hue
  // Integer division truncates toward zero. For kSkinMid, a saturation of about 204 loses 28 and
  // becomes about 176.
  s = std::clamp(s + s * kSaturationChange / 100, 0, 255);
  // Brightness moves 10% of the way that remains toward 255: 217 gains (38 × 10) / 100 = 3 and
  // becomes 220, while 255 stays 255.
  v = std::clamp(v + (255 - v) * kBrightnessChange / 100, 0, 255);
  return QColor::fromHsv(h, s, v, a);
}

QPalette SkinPalette() {
  QPalette pal;
  pal.setColor(QPalette::Window, TintColour(kSkinPale));
  pal.setColor(QPalette::WindowText, TintColour(QColor(0x30, 0x18, 0x08)));
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::AlternateBase, TintColour(kSkinPale));
  pal.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
  pal.setColor(QPalette::Button, TintColour(kSkinLight));
  pal.setColor(QPalette::ButtonText, TintColour(QColor(0x40, 0x1c, 0x08)));
  pal.setColor(QPalette::Highlight, Mid());
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Light, Qt::white);
  pal.setColor(QPalette::Mid, Light().darker(130));
  pal.setColor(QPalette::Dark, Dark());
  pal.setColor(QPalette::ToolTipBase, TintColour(kSkinPale));
  pal.setColor(QPalette::ToolTipText, Qt::black);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
  pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
  return pal;
}

void ApplySkin(QApplication& app) {
  // If the Fusion style cannot be created, the application keeps its current style but still gets
  // the palette and font.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(SkinPalette());
  // A font that holds Chinese first; the system's default stands behind it.
  QFont f = app.font();
  // Chinese faces are tried in this order; the application's previous family comes last as the
  // fallback.
  f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), f.family()});
  f.setPixelSize(12);
  app.setFont(f);
  app.setWindowIcon(AppIcon());
}

QIcon AppIcon() {
  QIcon icon;
  // Several exact sizes let Qt pick the sharpest one for each place the icon is shown.
  for (int side : {16, 24, 32, 48, 64}) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, Mid().lighter(120));
    g.setColorAt(1, Dark());
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    // The half-pixel inset keeps the antialiased edge inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side * 0.2, side * 0.2);
    // The stroke grows with the side but never goes below 1.5 px.
    p.setPen(WhitePen(std::max(1.5, side / 9.0)));
    QPainterPath v;
    v.moveTo(side * 0.25, side * 0.27);
    v.lineTo(side * 0.5, side * 0.75);
    v.lineTo(side * 0.75, side * 0.27);
    p.drawPath(v);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QPixmap StartPicture(QSize size) {
  QPixmap pm(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r(QPoint(0, 0), size);
  FillGradient(p, r, Mid().lighter(115), Dark());
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    QColor c = Light();
    // Six circles, from left to right: each more opaque (alpha 30 up to 70), larger (radius 18 up
    // to 63) and higher than the last.
    c.setAlpha(30 + i * 8);
    p.setBrush(c);
    p.drawEllipse(QPointF(size.width() * (0.15 + 0.15 * i), size.height() * (0.8 - 0.08 * i)), 18.0 + 9 * i,
                  18.0 + 9 * i);
  }
  // The 64 px icon spans from 40 px above the middle to 24 px below it. The title sits in the 50
  // px just above the middle and the subtitle in the 30 px just below.
  p.drawPixmap(40, size.height() / 2 - 40, AppIcon().pixmap(64, 64));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(120, size.height() / 2 - 50, size.width() - 130, 50), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Varnel"));
  f.setPixelSize(18);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(122, size.height() / 2, size.width() - 130, 30), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("宝贝批量复制  V2.12"));
  return pm;
}

QPixmap SectionBannerPicture(Section section, QSize size) {
  QPixmap pm(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r(QPoint(0, 0), size);
  FillGradient(p, r, Light().lighter(105), Light().darker(110));
  p.setPen(QPen(Mid(), 1));
  p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
  // A small icon of the section at the left, on a dark badge.
  const QRectF badge(8, 4, size.height() - 8, size.height() - 8);
  p.setPen(Qt::NoPen);
  p.setBrush(Mid());
  p.drawRoundedRect(badge, 5, 5);
  // The icon is inset 3 px on each side, which is why it is drawn 6 px smaller than the badge.
  p.drawPixmap(badge.toRect().adjusted(3, 3, -3, -3), NavigationIcon(section, badge.size().toSize() - QSize(6, 6)));
  return pm;
}

QColor AccentColour() { return Mid(); }

QPixmap NavigationIcon(Section section, QSize size, const QColor& colour) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(WhitePen(std::max(1.5, size.width() / 14.0), colour));
  p.setBrush(Qt::NoBrush);
  const QRectF r(1, 1, size.width() - 2, size.height() - 2);
  // There is no default case: a section not listed here leaves the pixmap transparent.
  switch (section) {
    case Section::Start:
      DrawHome(p, r);
      break;
    case Section::SingleItem:
      DrawTag(p, r);
      break;
    case Section::List:
      DrawList(p, r);
      break;
    case Section::Shop:
      DrawShop(p, r);
      break;
    case Section::Options:
      DrawGear(p, r);
      break;
    case Section::Help:
      DrawHelp(p, r);
      break;
    case Section::Exit:
      DrawExit(p, r);
      break;
  }
  return pm;
}

QPixmap SupportPicture(QSize size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Mid());
  // The bubble's body stops 8 px short of the bottom to leave room for the tail drawn below it.
  p.drawRoundedRect(QRectF(0, 0, size.width(), size.height() - 8), 8, 8);
  QPainterPath tail;
  tail.moveTo(20, size.height() - 9);
  tail.lineTo(16, size.height());
  tail.lineTo(32, size.height() - 9);
  p.drawPath(tail);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(16);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, size.width(), size.height() - 8), Qt::AlignCenter, QStringLiteral("在线客服"));
  return pm;
}

QPixmap TopBannerPicture(QSize size) {
  QPixmap pm(size);
  QPainter p(&pm);
  // A plain vertical gradient from the accent colour down to the dark colour, with no text or
  // icon.
  FillGradient(p, QRect(QPoint(0, 0), size), Mid(), Dark());
  return pm;
}

}  // namespace varnel::gui
