#pragma once
// The window shown while the program starts: a picture, one status line and a
// progress bar. No caption.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace varnel::gui {

class StartupWindow : public QWidget {
  Q_OBJECT
 public:
  explicit StartupWindow(QWidget* parent = nullptr);

  void SetStatus(const QString& text);
  void SetProgress(int percent);
  QString Status() const;
  int Progress() const;

 private:
  QLabel* m_picture;
  QLabel* m_status;
  QProgressBar* m_progress;
};

}  // namespace varnel::gui
