#pragma once
// The notification-area icon: its tip is the main window's caption, a double
// click shows and restores the window, and its menu "系统菜单" leads to the exit.

#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

namespace varnel::gui {

class MainWindow;

class TrayController : public QObject {
  Q_OBJECT
 public:
  // The mouse messages the icon reports.
  static constexpr int kLeftDoubleClick = 515;
  static constexpr int kRightButtonDown = 516;

  explicit TrayController(MainWindow& window, QObject* parent = nullptr);

  // Puts the icon up with the window's caption as its tip. Where the desktop
  // has no tray, tells the window to minimise rather than hide on close.
  void Install();
  // What a mouse message on the icon does.
  void Callback(int mouseMessage);
  // The caption cut to what the tip holds: at most 127 bytes, whole characters.
  static QString TipFor(const QString& caption);

  QSystemTrayIcon* Icon() const { return m_icon; }
  QMenu* Menu() const { return m_menu; }

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  MainWindow& m_window;
  QSystemTrayIcon* m_icon;
  QMenu* m_menu;
};

}  // namespace varnel::gui
