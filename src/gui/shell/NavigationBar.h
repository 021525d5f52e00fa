#pragma once
// The custom-drawn section bar at the top of the main window: seven icon
// entries with white captions, a hover highlight and one selected entry.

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

 signals:
  // A release on an entry that was not selected already.
  void EntryChosen(int entry);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  QSize sizeHint() const override;

 private:
  int EntryAt(const QPoint& pos) const;

  QStringList m_captions;
  int m_selected = 1;
  int m_hovered = 0;
};

}  // namespace varnel::gui
