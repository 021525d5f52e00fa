#pragma once
// What runs from the main window's creation until it is shown: the start-up
// window with its statuses, the preset fetch (the program ends when it gives
// no credential), the default output path, the options, the navigation, the
// tray icon, then, once the window shows, the mention of an unfinished copy
// run and the housekeeping of the running process.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace varnel::gui {

class DesktopServices;
class MainWindow;
class MemoryTrimTimer;
class StartupWindow;
class TrayController;

class StartupSequence {
 public:
  struct Steps {
    // Fetches the preset document and fills the credential pool; its size.
    std::function<int()> loadCredentialPool;
    // Why it gave none: the line under the failure message (may be unset).
    std::function<std::string()> whyNoCredential;
    // The default output file, set into OutputPathBox and derived.
    std::function<void()> setDefaultOutputPath;
    // Reads the options file into the 配置 page.
    std::function<void()> loadOptions;
    // Names the unfinished copy runs of the run directory and offers one for
    // the path box; over the shown window, since it may ask.
    std::function<void()> offerUnfinishedRun;
  };

  StartupSequence(MainWindow& window, TrayController& tray, DesktopServices& services, Steps steps);
  ~StartupSequence();

  // Runs the sequence. False when the program must end (no credential); the
  // main window has then never been shown.
  bool Run();

  void SetPauseMs(int ms) { m_pauseMs = ms; }
  void SetPinProcess(bool pin) { m_pinProcess = pin; }
  const QStringList& StatusHistory() const { return m_statuses; }
  const QList<int>& ProgressHistory() const { return m_progress; }
  MemoryTrimTimer* TrimTimer() const { return m_trimTimer.get(); }

  static const char* const kPresetFailure;

 private:
  void Status(const QString& text);
  void Progress(int percent);
  void Pause(int ms);

  MainWindow& m_window;
  TrayController& m_tray;
  DesktopServices& m_services;
  Steps m_steps;
  std::unique_ptr<StartupWindow> m_startupWindow;
  std::unique_ptr<MemoryTrimTimer> m_trimTimer;
  int m_pauseMs = 300;
  bool m_pinProcess = true;
  QStringList m_statuses;
  QList<int> m_progress;
};

}  // namespace varnel::gui
