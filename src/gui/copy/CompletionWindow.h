#pragma once
// The small window that reports the totals of a finished copy run, placed at
// the bottom right of the screen. Not modal; it closes when the user closes it.

#include <QWidget>

namespace varnel::gui {

class CompletionWindow : public QWidget {
  Q_OBJECT
 public:
  CompletionWindow(long long totalRows, long long copiedCount, long long failedCount, QWidget* parent = nullptr);
  // The place the window takes on a screen of that size.
  static QPoint PlaceOn(const QSize& screenSize);
  QStringList Lines() const;
};

}  // namespace varnel::gui
