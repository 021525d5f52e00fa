#pragma once
// The small window that reports the totals of a finished copy run, placed in
// the middle of the main window (at the bottom right of the screen while the
// main window is hidden). Not modal; it closes when the user closes it.

#include <QWidget>

namespace varnel::gui {

class CompletionWindow : public QWidget {
  Q_OBJECT
 public:
  CompletionWindow(long long totalRows, long long copiedCount, long long failedCount, QWidget* parent = nullptr);
  // The place the window takes on a screen of that size.
  static QPoint PlaceOn(const QSize& screenSize);
  // The place the window takes in the middle of a window with this frame.
  static QPoint PlaceOver(const QRect& frame);
  QStringList Lines() const;
};

}  // namespace varnel::gui
