#pragma once
// What a copy run does to the window: the log and message boxes, rows leaving
// the list, rows marked as copied, the controls, the pause caption, the
// progress and the completion. The desktop program implements it on its UI
// thread; the command line, the tests and the benchmarks directly.
//
// Every call may come from any thread (the copy workers make most of them):
// the desktop queues each change to its UI thread, so a worker never waits
// for the window (whose thread may itself be waiting for the workers).

#include <cstddef>
#include <string>
#include <vector>

#include "core/ports/LogSink.h"
#include "core/ports/MessageSink.h"

namespace varnel::ports {

// Which controls a run leaves enabled.
enum class CopyControls {
  // A run started: "生成数据包", "添加到列表", "导入列表", "更改", the list, "删除" and
  // "清空" disabled; "暂停" and "停止" enabled.
  Running,
  // A run finished: all of the above enabled again; "暂停" and "停止" disabled.
  Idle,
  // A run was stopped: "暂停" and "停止" disabled at once; the controls that do
  // not touch the run ("添加到列表", "更改") may come back now, the others wait
  // for StoppedRunLeft.
  Stopped,
  // Every worker of a stopped run has left: the controls go back to idle,
  // unless a later run holds them by now.
  StoppedRunLeft,
};

// The totals of a finished run, for the completion window.
struct CopyTotals {
  int totalRows = 0;
  int copiedCount = 0;
  int failedCount = 0;
  // Of the failed rows, those the run never tried: it took no further item
  // once the marketplace answered with its robot check.
  int untriedCount = 0;
  bool operator==(const CopyTotals&) const = default;
};

// How far a run has come: given once at its start (nothing done yet) and
// again whenever a row ends. `done` counts every row that has ended, copied
// or not; `failed` those of them that gave no package row.
struct CopyProgress {
  int total = 0;
  int done = 0;
  int failed = 0;
  bool operator==(const CopyProgress&) const = default;
};

class CopyView : public LogSink, public MessageSink {
 public:
  // Removes these rows (0-based, ascending, as the list stood when the run
  // started) and updates the row count label.
  virtual void RemoveRows(const std::vector<std::size_t>& rows) = 0;
  // Shows a row as copied (the desktop adds it to the selection).
  virtual void MarkRowCopied(std::size_t row) = 0;
  // Enables and disables the controls a run touches.
  virtual void SetControls(CopyControls state) = 0;
  // The caption of the pause button ("暂停" or "继续").
  virtual void SetPauseCaption(const std::string& caption) = 0;
  // The run's progress. A stopped run gives none after its SetControls(Stopped).
  virtual void ShowProgress(const CopyProgress& progress) = 0;
  // Opens the completion window with the totals of a run that wrote its package.
  virtual void ShowCompletion(const CopyTotals& totals) = 0;
};

}  // namespace varnel::ports
