#pragma once
// What a copy run needs of the window. The desktop program implements it on
// its UI thread; the CLI and the tests implement it directly over an ItemList.
//
// Calls marked "any thread" come from the copy workers: the desktop queues the
// changes to its UI thread and answers the reads from state it keeps for them,
// so a worker never waits for the UI thread (which may itself be waiting).

#include <cstddef>
#include <string>
#include <vector>

#include "ports/ItemRow.h"
#include "settings/CopyOptions.h"

namespace varnel::copy {

// Which controls a run leaves enabled.
enum class CopyControls {
  // A run started: "生成数据包", "添加到列表", "导入列表", "更改", the list, "删除" and
  // "清空" disabled; "暂停" and "停止" enabled.
  Running,
  // A run finished: all of the above enabled again; "暂停" and "停止" disabled.
  Idle,
  // A run was stopped: "生成数据包" enabled, "暂停" and "停止" disabled; the rest
  // stays as it was (disabled) until a later run finishes.
  Stopped,
};

// The totals of a finished run, for the completion window.
struct CopyTotals {
  int totalRows = 0;
  int copiedCount = 0;
  int failedCount = 0;
};

class CopyHost {
 public:
  virtual ~CopyHost() = default;

  // --- UI thread (the start of a run, pause and stop) ---
  // Every row of the item list, in display order.
  virtual std::vector<ports::ItemRow> ListRows() = 0;
  // A message box with a text and a title.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // The picture folder of a run: OutputDirectory followed by OutputBaseName.
  virtual std::string PictureFolder() = 0;
  // The caption of the pause button ("暂停" or "继续").
  virtual void SetPauseCaption(const std::string& caption) = 0;

  // --- any thread ---
  // Appends one whole line (ending in CR LF) to the activity log.
  virtual void AppendLog(const std::string& line) = 0;
  // The copy options now: download, taobao_only, qcl and qcllr as their
  // controls stand, fall and type as last loaded or saved.
  virtual settings::CopyOptions LiveCopyOptions() = 0;
  // The text of the output path box now (where the package file goes).
  virtual std::string OutputPath() = 0;
  // Removes these rows (0-based, ascending, as the list stood when the run
  // started) and updates the row count label.
  virtual void RemoveRows(const std::vector<std::size_t>& rows) = 0;
  // Shows a row as copied (the desktop adds it to the selection).
  virtual void MarkRowCopied(std::size_t row) = 0;
  // Enables and disables the controls a run touches.
  virtual void SetControls(CopyControls state) = 0;
  // Opens the completion window with the totals of the run.
  virtual void ShowCompletion(const CopyTotals& totals) = 0;
};

}  // namespace varnel::copy
