/*
 * Keeps a tray icon in step with the main window. Install gives it the window's icon, a shortened
 * title as tip and the exit menu, tells the window whether a tray host exists, and starts a timer
 * that calls FollowTrayHost every two seconds. FollowTrayHost acts only when the probe's answer
 * differs from what the window last recorded. A double click reaches the window through Callback,
 * which also opens the menu for the right-button message.
 */
#include "gui/mainwindow/TrayController.h"

#include "gui/mainwindow/MainWindow.h"

#include <QCursor>
#include <QMenu>
#include <QTimer>

namespace varnel::gui {

namespace {
constexpr int kTipBytes = 127;
}

TrayController::TrayController(MainWindow& window, QObject* parent, TrayProbe probe)
    : QObject(parent),
      m_window(window),
      m_probe(probe ? std::move(probe) : TrayProbe(&QSystemTrayIcon::isSystemTrayAvailable)),
      m_icon(new QSystemTrayIcon(this)),
      m_menu(new QMenu(QStringLiteral("系统菜单"))),
      m_follow(new QTimer(this)) {
  // Qt tells nobody when a tray host comes or goes, so it is looked for again.
  m_follow->setInterval(kFollowIntervalMs);
  connect(m_follow, &QTimer::timeout, this, &TrayController::FollowTrayHost);
  m_menu->setObjectName(QStringLiteral("系统菜单"));
  m_menu->addAction(QStringLiteral("退出程序"), &m_window, &MainWindow::RequestExit);
  connect(m_icon, &QSystemTrayIcon::activated, this, &TrayController::OnActivated);
  // The menu has no QObject parent, so this connection deletes it when the controller goes.
  connect(this, &QObject::destroyed, m_menu, &QObject::deleteLater);
}

QString TrayController::TipFor(const QString& caption) {
  QString tip;
  int bytes = 0;
  for (const QChar* p = caption.constBegin(); p != caption.constEnd();) {
    // A surrogate pair is taken as one piece so it is never split; a high surrogate at the very
    // end is taken alone.
    const int units = p->isHighSurrogate() && p + 1 != caption.constEnd() ? 2 : 1;
    const QString piece(p, units);
    const int size = piece.toUtf8().size();
    // Whole characters are added until the next would pass 127 UTF-8 bytes: a caption of Chinese
    // characters at 3 bytes each keeps 42 (126 bytes), since a 43rd would make 129.
    if (bytes + size > kTipBytes) break;
    tip += piece;
    bytes += size;
    p += units;
  }
  return tip;
}

void TrayController::Install() {
  m_icon->setIcon(m_window.windowIcon());
  m_icon->setToolTip(TipFor(m_window.windowTitle()));
  m_icon->setContextMenu(m_menu);
  m_window.SetTrayAvailable(m_probe());
  m_icon->show();
  m_follow->start();
}

void TrayController::FollowTrayHost() {
  const bool available = m_probe();
  // The window's flag holds the last answer, so an unchanged answer does nothing.
  if (available == m_window.TrayAvailable()) return;
  m_window.SetTrayAvailable(available);
  if (available) {
    // Put up again for the new host.
    m_icon->hide();
    m_icon->show();
  } else if (!m_window.isVisible()) {
    m_window.showMinimized();
  }
}

void TrayController::Callback(int mouseMessage) {
  if (mouseMessage == kLeftDoubleClick) {
    m_window.BringForward();
  } else if (mouseMessage == kRightButtonDown) {
    m_menu->popup(QCursor::pos());
  }
}

void TrayController::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  // The desktop opens the context menu itself on a right click.
  if (reason == QSystemTrayIcon::DoubleClick) Callback(kLeftDoubleClick);
}

}  // namespace varnel::gui
