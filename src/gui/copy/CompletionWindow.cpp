/*
 * Shows a finished copy run's totals in a fixed-size, always-on-top window that deletes itself
 * when closed. It holds one caption line and three indented count lines. It places itself at the
 * bottom right of the primary screen. PlaceOver gives the spot centred on another frame, and Lines
 * reads the texts back through the labels' object names.
 */
#include "gui/copy/CompletionWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace varnel::gui {

namespace {
constexpr int kWidth = 212;
constexpr int kHeight = 148;
}

CompletionWindow::CompletionWindow(long long totalRows, long long copiedCount, long long failedCount, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("CompletionWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("复制完成！"));
  setFixedSize(kWidth, kHeight);
  const QStringList texts = {
      QStringLiteral("复制已经完成："),
      QStringLiteral("下载总数： ") + QString::number(totalRows),
      QStringLiteral("成功下载： ") + QString::number(copiedCount),
      QStringLiteral("下载失败： ") + QString::number(failedCount),
  };
  for (int i = 0; i < texts.size(); ++i) {
    auto* label = new QLabel(texts[i], this);
    label->setObjectName(QStringLiteral("CompletionLine%1").arg(i));
    // The caption starts at x 16 and the counts at x 36. Rows are 30 pixels apart, so the last one
    // sits at y 104.
    label->setGeometry(i == 0 ? 16 : 36, 14 + i * 30, kWidth - 40, 22);
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(PlaceOn(screen->geometry().size()));
}

QPoint CompletionWindow::PlaceOn(const QSize& screenSize) {
  // Keeps 10 pixels from the right edge and 30 from the bottom: on a 1920x1080 screen that is
  // (1698, 902).
  return QPoint(screenSize.width() - kWidth - 10, screenSize.height() - kHeight - 30);
}

QPoint CompletionWindow::PlaceOver(const QRect& frame) {
  return frame.center() - QPoint(kWidth / 2, kHeight / 2);
}

QStringList CompletionWindow::Lines() const {
  QStringList out;
  for (int i = 0; i < 4; ++i)
    if (auto* l = findChild<QLabel*>(QStringLiteral("CompletionLine%1").arg(i))) out << l->text();
  return out;
}

}  // namespace varnel::gui
