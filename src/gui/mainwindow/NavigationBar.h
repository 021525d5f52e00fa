#pragma once
// The custom-drawn section bar at the top of the main window: seven icon
// entries with white captions, a hover highlight and one selected entry.
// By keyboard: it takes the focus (Tab), the arrow keys, Home and End move a
// focus frame over the entries, Enter or Space chooses the framed one, and
// Alt+1 … Alt+7 (shown on the entries) choose an entry from anywhere in the
// window.

#include <QStringList>
#include <QWidget>

namespace varnel::gui {

class NavigationBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kEntryWidth = 65;
  static constexpr int kEntryHeight = 58;

  explicit NavigationBar(QWidget* parent = nullptr);

  // The seven entries, numbered from 1 in the order of the sections.
  void Populate(const QStringList& captions);
  int EntryCount() const { return m_captions.size(); }
  QString Caption(int entry) const;
  QRect EntryRect(int entry) const;

  int Selected() const { return m_selected; }
  void SetSelected(int entry);
  int Hovered() const { return m_hovered; }
  // The entry the focus frame is on.
  int Current() const { return m_current; }
  // "Alt+n": the shortcut shown on entry n.
  static QString ShortcutText(int entry);

 signals:
  // A release, a key or a shortcut on an entry that was not selected
  // already. The bar does not select it itself: the window does when it
  // shows the section, so a cancelled exit question leaves the bar as it was.
  void EntryChosen(int entry);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  QSize sizeHint() const override;

 private:
  int EntryAt(const QPoint& pos) const;
  void Choose(int entry);

  QStringList m_captions;
  int m_selected = 1;
  int m_hovered = 0;
  int m_current = 1;
};

}  // namespace varnel::gui
