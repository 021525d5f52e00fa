#pragma once
// The main window as the controllers of collection and copying see it: the
// collect page, the progress bar and the run's states, the desktop's
// services and the web profile. The main window implements it; the
// controllers know no more of the window than this, so the window may build
// their pages without the two folders using each other.

#include <QString>
#include <QWidget>

namespace varnel::gui {

class CollectPage;
class DesktopServices;
class WebSession;

class CollectWindow : public QWidget {
 public:
  using QWidget::QWidget;

  virtual CollectPage* Collect() const = 0;
  virtual DesktopServices& Services() const = 0;
  virtual WebSession& Web() const = 0;
  // The collect page's input mode: a shop, a list page or one item.
  virtual QString InputMode() const = 0;
  // True while a copy run holds the collect controls.
  virtual bool CopyLocked() const = 0;
  virtual void SetProgress(long long done, long long total, const QString& caption) = 0;
  virtual void EnterIdleState() = 0;
  virtual void EnterRunningState() = 0;
  virtual void EnterStoppedState() = 0;
  virtual void ShowCompletion(long long totalRows, long long copiedCount, long long failedCount) = 0;
};

}  // namespace varnel::gui
