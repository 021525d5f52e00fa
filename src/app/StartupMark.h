#pragma once
// A line on standard error when a window is first painted on the screen, for
// the start-time benchmark (scripts/bench-start): it is written only when
// VARNEL_STARTUP_MARK is set. Header-only and plain Qt Widgets, so that the
// benchmark's reference window reports the same moment in the same way.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>

namespace varnel::gui {

inline constexpr char kStartupMarkVariable[] = "VARNEL_STARTUP_MARK";
inline constexpr char kStartupMarkLine[] = "startup-mark: window painted\n";

class StartupMark : public QObject {
 public:
  // Watches `window` when the variable is set; does nothing otherwise.
  static void Watch(QWidget* window) {
    if (qEnvironmentVariableIsSet(kStartupMarkVariable)) window->installEventFilter(new StartupMark(window));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A top-level widget's first paint is the first time it reaches the screen.
    if (event->type() == QEvent::Paint && static_cast<QWidget*>(watched)->isVisible()) {
      std::fputs(kStartupMarkLine, stderr);
      std::fflush(stderr);
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  explicit StartupMark(QObject* parent) : QObject(parent) {}
};

}  // namespace varnel::gui
