/*
 * Draws a row of numbered entries over a banner picture and turns mouse releases, the arrow, Home,
 * End, Enter and Space keys, and Alt+1 to Alt+7 into one EntryChosen signal. Three indexes drive
 * it. All count from 1, with 0 meaning none: m_selected for the filled highlight, m_hovered for
 * the lighter hover fill, and m_current for the dotted focus frame. Every choosing path ends in
 * Choose, which moves the frame and emits only for an in-range entry that is not selected already.
 * The selection changes only through Populate or SetSelected, so the owner calls SetSelected once
 * it acts on the signal.
 */
#include "gui/mainwindow/NavigationBar.h"

#include "gui/skin/Decoration.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace varnel::gui {

namespace {
constexpr int kLeftMargin = 6;
constexpr int kTopMargin = 3;
constexpr int kGap = 2;
constexpr int kCaptionPixels = 12;
}  // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("导航"));
  // Seven shortcuts are made whatever Populate later receives. The check in the handler makes a
  // shortcut past the last caption do nothing, e.g. Alt+7 with five captions.
  for (int entry = 1; entry <= 7; ++entry) {
    auto* shortcut = new QShortcut(QKeySequence(ShortcutText(entry)), this);
    // WindowShortcut lets them fire while the focus is anywhere in the same window, not only on
    // the bar.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, entry] {
      if (entry <= m_captions.size()) Choose(entry);
    });
  }
}

QString NavigationBar::ShortcutText(int entry) { return QStringLiteral("Alt+%1").arg(entry); }

void NavigationBar::Choose(int entry) {
  // The frame moves even when nothing is emitted, so a shortcut or click on the selected entry
  // still brings the frame onto it.
  m_current = entry;
  update();
  if (entry < 1 || entry > m_captions.size() || entry == m_selected) return;
  emit EntryChosen(entry);
}

void NavigationBar::keyPressEvent(QKeyEvent* event) {
  const int count = int(m_captions.size());
  // With no captions the keys go on to QWidget unhandled.
  if (count == 0) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Left:
      // Left from the first entry wraps to the last and Right from the last wraps to the first;
      // with four captions, Left at 1 gives 4.
      m_current = m_current <= 1 ? count : m_current - 1;
      break;
    case Qt::Key_Right:
      m_current = m_current >= count ? 1 : m_current + 1;
      break;
    case Qt::Key_Home:
      m_current = 1;
      break;
    case Qt::Key_End:
      m_current = count;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Choose(m_current);
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
  update();
}

void NavigationBar::focusInEvent(QFocusEvent* event) {
  // A frame index outside 1..count, as SetSelected can leave, falls back to the selected entry
  // when the focus arrives.
  if (m_current < 1 || m_current > m_captions.size()) m_current = m_selected;
  update();
  QWidget::focusInEvent(event);
}

void NavigationBar::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void NavigationBar::Populate(const QStringList& captions) {
  m_captions = captions;
  // An empty list selects 0, meaning none; otherwise the first entry is selected.
  m_selected = captions.isEmpty() ? 0 : 1;
  m_current = m_selected;
  m_hovered = 0;
  update();
}

QString NavigationBar::Caption(int entry) const {
  return entry >= 1 && entry <= m_captions.size() ? m_captions[entry - 1] : QString();
}

QRect NavigationBar::EntryRect(int entry) const {
  // Entries sit side by side with kGap between them: entry 3 starts at x = 6 + 2 × 67 = 140, y =
  // 3, and is 65 × 58.
  return QRect(kLeftMargin + (entry - 1) * (kEntryWidth + kGap), kTopMargin, kEntryWidth, kEntryHeight);
}

void NavigationBar::SetSelected(int entry) {
  m_selected = entry;
  m_current = entry;
  update();
}

int NavigationBar::EntryAt(const QPoint& pos) const {
  // Returns 0 when no entry contains the point, which the mouse handlers read as no entry.
  for (int i = 1; i <= m_captions.size(); ++i)
    if (EntryRect(i).contains(pos)) return i;
  return 0;
}

QSize NavigationBar::sizeHint() const {
  // Sized for seven entries whatever the caption count: 6 + 7 × 67 = 475 wide and 58 + 2 × 3 = 64
  // high.
  return QSize(kLeftMargin + 7 * (kEntryWidth + kGap), kEntryHeight + 2 * kTopMargin);
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(rect(), TopBannerPicture(size()));
  QFont f = font();
  f.setPixelSize(kCaptionPixels);
  p.setFont(f);
  for (int i = 1; i <= m_captions.size(); ++i) {
    const QRect r = EntryRect(i);
    if (i == m_selected || i == m_hovered) {
      // The selected entry gets alpha 70 fill and a 140 border, a hovered one 35 and 80; the
      // selected values win when both apply.
      QColor fill(255, 255, 255, i == m_selected ? 70 : 35);
      p.setPen(QPen(QColor(255, 255, 255, i == m_selected ? 140 : 80), 1));
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    const QSize iconSize(36, 34);
    // The icon is centred across the entry, (65 − 36) / 2 = 14 pixels in; an entry with no section
    // gets the Exit section's icon.
    p.drawPixmap(r.left() + (r.width() - iconSize.width()) / 2, r.top() + 4,
                 NavigationIcon(SectionOfEntry(i).value_or(Section::Exit), iconSize));
    p.setPen(Qt::white);
    p.drawText(QRect(r.left(), r.bottom() - kCaptionPixels - 6, r.width(), kCaptionPixels + 4), Qt::AlignCenter,
               m_captions[i - 1]);
    QFont small = f;
    small.setPixelSize(8);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 170));
    p.drawText(r.adjusted(0, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, ShortcutText(i));
    // Restores the caption font for the next entry.
    p.setFont(f);
    if (hasFocus() && i == m_current) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::white, 1, Qt::DotLine));
      p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
  }
}

void NavigationBar::mouseMoveEvent(QMouseEvent* event) {
  const int entry = EntryAt(event->position().toPoint());
  // Repaints only when the hovered entry actually changes.
  if (entry != m_hovered) {
    m_hovered = entry;
    update();
  }
}

void NavigationBar::leaveEvent(QEvent*) {
  m_hovered = 0;
  update();
}

void NavigationBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int entry = EntryAt(event->position().toPoint());
  if (entry == 0) return;
  Choose(entry);  // a second click on the selected entry does nothing
}

}  // namespace varnel::gui
