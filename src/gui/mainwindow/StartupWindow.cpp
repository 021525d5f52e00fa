/*
 * Builds a fixed 460 × 334 frameless, always-on-top window: a start picture filling the top 280
 * pixels, a status label beneath it and a progress bar from 0 to 100 with no text. The setters and
 * getters write and read those two controls directly.
 */
#include "gui/mainwindow/StartupWindow.h"

#include "gui/skin/Decoration.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace varnel::gui {

StartupWindow::StartupWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(new QLabel(this)),
      m_status(new QLabel(this)),
      m_progress(new QProgressBar(this)) {
  setObjectName(QStringLiteral("StartupWindow"));
  setFixedSize(460, 334);
  m_picture->setGeometry(0, 0, 460, 280);
  m_picture->setPixmap(StartPicture(QSize(460, 280)));
  m_status->setGeometry(70, 285, 320, 16);
  m_status->setObjectName(QStringLiteral("StartupStatus"));
  m_progress->setGeometry(16, 304, 427, 24);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  // Centred on the primary screen's available area; with no primary screen the window keeps its
  // default place.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void StartupWindow::SetStatus(const QString& text) { m_status->setText(text); }
void StartupWindow::SetProgress(int percent) { m_progress->setValue(percent); }
QString StartupWindow::Status() const { return m_status->text(); }
int StartupWindow::Progress() const { return m_progress->value(); }

}  // namespace varnel::gui
