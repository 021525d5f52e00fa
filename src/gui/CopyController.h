#pragma once
// The copy run driven from "生成数据包", "暂停"/"继续" and "停止". The workers'
// changes to the window are queued to the UI thread; what they read (the live
// copy options, the output path) comes from a copy that the UI thread keeps
// up to date, so a worker never waits for the window.

#include "copy/CopyHost.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace varnel::copy {
class CopyRun;
}

namespace varnel::gui {

class MainWindow;
struct AppState;

class CopyController : public QObject, public copy::CopyHost {
  Q_OBJECT
 public:
  using OptionsReader = std::function<settings::CopyOptions()>;
  CopyController(MainWindow& window, AppState& state, OptionsReader readOptions, QObject* parent = nullptr);
  ~CopyController() override;

  void StartCopyRun();
  void PauseOrContinue();
  void StopCopyRun();
  bool IsActive() const;
  copy::CopyRun* Run() const { return m_run.get(); }

  std::vector<ports::ItemRow> ListRows() override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  std::string PictureFolder() override;
  void SetPauseCaption(const std::string& caption) override;
  void AppendLog(const std::string& line) override;
  settings::CopyOptions LiveCopyOptions() override;
  std::string OutputPath() override;
  void RemoveRows(const std::vector<std::size_t>& rows) override;
  void MarkRowCopied(std::size_t row) override;
  void SetControls(copy::CopyControls state) override;
  void ShowCompletion(const copy::CopyTotals& totals) override;

 private:
  // Runs `change` on the UI thread: at once there, queued from a worker.
  void OnUiThread(std::function<void()> change);
  // A run never silently replaces an earlier package; false when the user
  // keeps it (the run does not start).
  bool MakeRoomForPackage();
  void RefreshSnapshot();
  void FollowProgress(const QString& line);

  MainWindow& m_window;
  AppState& m_state;
  OptionsReader m_readOptions;
  std::unique_ptr<copy::CopyRun> m_run;
  std::mutex m_snapshotMutex;
  settings::CopyOptions m_liveOptions;
  std::string m_outputPath;
  long long m_done = 0;
  long long m_total = 0;
  // After "停止" the run's remaining lines no longer move the progress.
  bool m_stopped = false;
};

}  // namespace varnel::gui
