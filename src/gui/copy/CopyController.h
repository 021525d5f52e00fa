#pragma once
// The copy run driven from "生成数据包", "暂停"/"继续" and "停止". The run starts
// with the list's rows and the output location of that moment; the workers'
// changes to the window (log lines, rows, controls, progress, completion)
// are queued to the UI thread, and what they read while they run (the live
// copy options, the output path) comes from a copy that the UI thread keeps
// up to date, so a worker never waits for the window.
//
// An output that an earlier run left unfinished (its journal is there) is
// asked about once before the run starts: continue it, start afresh, or start
// nothing.

#include "core/copy/CopyInputs.h"
#include "core/ports/ChoiceDialog.h"
#include "core/ports/CopyView.h"

#include <QObject>

#include <functional>
#include <memory>

namespace varnel::copy {
class CopyRun;
}

namespace varnel::gui {

class CollectWindow;
struct AppState;

class CopyController : public QObject, public ports::CopyView {
  Q_OBJECT
 public:
  using OptionsReader = std::function<settings::CopyOptions()>;
  // Settles the options page before a run: true when the run may go on with
  // what the page shows.
  using OptionsSettler = std::function<bool()>;
  CopyController(CollectWindow& window, AppState& state, ports::ChoiceDialog& choices, OptionsReader readOptions,
                 QObject* parent = nullptr);
  ~CopyController() override;

  void StartCopyRun();
  void PauseOrContinue();
  void StopCopyRun();
  bool IsActive() const;
  void SetOptionsSettler(OptionsSettler settle) { m_settleOptions = std::move(settle); }
  // The options a run uses, named in the log when it starts.
  void SetOptionsSummary(std::function<std::string()> summary) { m_optionsSummary = std::move(summary); }
  copy::CopyRun* Run() const { return m_run.get(); }
  // The options or the output path changed: a running run reads them as
  // they stand from now on.
  void OptionsChanged();
  // The options a run reads at this moment.
  settings::CopyOptions LiveOptions() { return m_live.Options(); }

  void AppendLog(const std::string& line) override;
  void AppendEvent(const ports::LogEvent& event) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void RemoveRows(const std::vector<std::size_t>& rows) override;
  void MarkRowCopied(std::size_t row) override;
  void SetControls(ports::CopyControls state) override;
  void SetPauseCaption(const std::string& caption) override;
  void ShowProgress(const ports::CopyProgress& progress) override;
  void ShowCompletion(const ports::CopyTotals& totals) override;

 private:
  // Runs `change` on the UI thread: at once there, queued from a worker.
  void OnUiThread(std::function<void()> change);
  // A run never silently replaces an earlier package; false when the user
  // keeps it (the run does not start).
  bool MakeRoomForPackage();
  // Asks what to do with the journal of the output, if there is one, and sets
  // `inputs.freshJournal` from the answer; false when the user cancels.
  bool AskAboutUnfinishedRun(copy::CopyRunInputs& inputs);
  // The picture folder follows the path in the box at the start of a run, as
  // "更改" derives it; false (with the message) for a path without a file name.
  bool TakeOutputPath();
  // With an empty list: the rows still to copy of the output's unfinished run,
  // put back into the list when the user continues it. False when nothing
  // was put back (the user was told why).
  bool PutBackUnfinishedRows(bool& asked);

  CollectWindow& m_window;
  AppState& m_state;
  ports::ChoiceDialog& m_choices;
  OptionsReader m_readOptions;
  OptionsSettler m_settleOptions;
  std::function<std::string()> m_optionsSummary;
  copy::SettingsSnapshot m_live;
  std::unique_ptr<copy::CopyRun> m_run;
  // MakeRoomForPackage claimed the default name for the run being started
  // (made its picture folder).
  bool m_claimedName = false;
  // After "停止" the progress that was already on its way no longer moves the bar.
  bool m_stopped = false;
  ports::CopyProgress m_lastProgress;
};

}  // namespace varnel::gui
