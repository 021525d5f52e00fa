#pragma once
// The notification-area icon: its tip is the main window's caption, a double
// click shows and restores the window, and its menu "系统菜单" leads to the exit.

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;
class QTimer;

namespace varnel::gui {

class MainWindow;

class TrayController : public QObject {
  Q_OBJECT
 public:
  // The mouse messages the icon reports.
  static constexpr int kLeftDoubleClick = 515;
  static constexpr int kRightButtonDown = 516;

  // Whether a tray host is there now; QSystemTrayIcon::isSystemTrayAvailable
  // unless a test puts another in.
  using TrayProbe = std::function<bool()>;
  // How often the tray host is looked for again.
  static constexpr int kFollowIntervalMs = 2000;

  explicit TrayController(MainWindow& window, QObject* parent = nullptr, TrayProbe probe = {});

  // Puts the icon up with the window's caption as its tip and starts
  // following the tray host. Where the desktop has no tray, tells the window
  // to minimise rather than hide on close.
  void Install();
  // Looks for the tray host again: a tray that appeared gets the icon and
  // lets a close hide the window; when it went away, a window hidden in it
  // comes back minimised, so that it is never lost.
  void FollowTrayHost();
  // What a mouse message on the icon does.
  void Callback(int mouseMessage);
  // The caption cut to what the tip holds: at most 127 bytes, whole characters.
  static QString TipFor(const QString& caption);

  QSystemTrayIcon* Icon() const { return m_icon; }
  QMenu* Menu() const { return m_menu; }

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  MainWindow& m_window;
  TrayProbe m_probe;
  QSystemTrayIcon* m_icon;
  QMenu* m_menu;
  QTimer* m_follow;
};

}  // namespace varnel::gui
