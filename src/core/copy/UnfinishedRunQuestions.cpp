/*
 * Decides what happens to the journal left beside an output. InspectJournal scans it and sorts it
 * into None, Fits or DoesNotFit using JournalMismatch, and AskAboutJournal turns that result into
 * one dialog question and a JournalChoice. OfferUnfinishedRun works apart from these two: it finds
 * the journals in a folder, logs each one and offers the package path of the most recently
 * written.
 */
#include "core/copy/UnfinishedRunQuestions.h"

#include <filesystem>
#include <vector>

#include "core/text/TextRoutines.h"

namespace varnel::copy {

namespace {

constexpr const char* kTitle = "提示";

}  // namespace

JournalAtOutput InspectJournal(const std::string& outputPath, const JournalHead& wanted,
                               const std::vector<ports::ItemRow>& rows) {
  JournalAtOutput found;
  found.journalPath = JournalPath(outputPath);
  const JournalScan scan = ScanJournal(found.journalPath);
  // An absent journal leaves the state at None, so AskAboutJournal returns Continue without
  // asking.
  if (scan.state == JournalScan::State::Absent) return found;
  if (scan.state == JournalScan::State::Unreadable) {
    // A run killed while it began its journal leaves an empty file, which a
    // run begins afresh without asking: there is nothing in it to keep.
    std::error_code ec;
    // If the type or size cannot be read, `ec` is set and the journal counts as DoesNotFit. Only a
    // readable, regular, zero-length file is treated as absent.
    if (std::filesystem::is_regular_file(found.journalPath, ec) &&
        std::filesystem::file_size(found.journalPath, ec) == 0 && !ec)
      return found;
    found.state = JournalAtOutput::State::DoesNotFit;
    found.reason = "断点文件无法读取（" + scan.error + "）";
    return found;
  }
  found.readable = true;
  // The count is kept even when the journal does not fit, because the question shows it either
  // way.
  found.finishedItems = scan.finished.size();
  found.reason = JournalMismatch(scan, wanted, rows);
  found.state = found.reason.empty() ? JournalAtOutput::State::Fits : JournalAtOutput::State::DoesNotFit;
  return found;
}

JournalChoice AskAboutJournal(ports::ChoiceDialog& dialog, const std::string& outputPath,
                              const JournalAtOutput& journal) {
  // State None never opens the dialog.
  if (journal.state == JournalAtOutput::State::None) return JournalChoice::Continue;
  ports::ChoiceRequest request;
  request.title = kTitle;
  request.text = "这个数据包上次的复制没有完成：\n" + outputPath + "\n";
  if (journal.readable) request.text += "已完成 " + std::to_string(journal.finishedItems) + " 个宝贝。";
  if (journal.state == JournalAtOutput::State::Fits) {
    request.text += "继续复制只下载其余的宝贝，重新开始则全部重新下载。";
    request.choices = {"继续复制", "重新开始", "取消"};
    request.cancelChoice = 2;
    // Answers are indexes into `choices`: 0 continues, 1 starts afresh, and any other answer,
    // including cancelChoice 2, cancels.
    switch (dialog.Choose(request)) {
      case 0:
        return JournalChoice::Continue;
      case 1:
        return JournalChoice::StartAfresh;
      default:
        return JournalChoice::Cancel;
    }
  }
  // An unreadable journal has `readable` false, so the text gives the reason but no count of
  // finished items.
  request.text += "\n不能继续复制：" + journal.reason + "\n重新开始则全部重新下载。";
  request.choices = {"重新开始", "取消"};
  request.cancelChoice = 1;
  request.defaultChoice = 1;  // Enter discards no finished item
  return dialog.Choose(request) == 0 ? JournalChoice::StartAfresh : JournalChoice::Cancel;
}

std::string OfferUnfinishedRun(ports::ChoiceDialog& dialog, ports::LogSink& log, const std::string& folder) {
  const std::vector<UnfinishedRun> runs = FindUnfinishedRuns(folder);
  if (runs.empty()) return {};
  // The newest is the one whose journal was written last; of equals, the first.
  const UnfinishedRun* newest = &runs.front();
  // Starting at min lets any readable time win. The strict `>` keeps the earlier run on a tie, and
  // a run whose time cannot be read is never chosen over the first.
  std::filesystem::file_time_type newestTime = std::filesystem::file_time_type::min();
  std::string names;
  for (const UnfinishedRun& run : runs) {
    log.AppendEvent(ports::WordsNow("  发现未完成的复制：" + run.packagePath));
    names += run.packagePath + "\n";
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(run.journalPath, ec);
    if (!ec && written > newestTime) {
      newestTime = written;
      newest = &run;
    }
  }
  ports::ChoiceRequest request;
  request.title = kTitle;
  // With several runs, the text lists them all and then names the newest again, since that is the
  // only one offered.
  if (runs.size() == 1)
    request.text = "上次的复制没有完成：\n" + names + "要把它放入保存路径吗？再按“生成数据包”即可继续。";
  else
    request.text = "有 " + std::to_string(runs.size()) + " 次复制没有完成：\n" + names +
                   "要把最近的一个放入保存路径吗？\n" + newest->packagePath + "\n再按“生成数据包”即可继续。";
  request.choices = {"是", "否"};
  request.cancelChoice = 1;
  return dialog.Choose(request) == 0 ? newest->packagePath : std::string();
}

}  // namespace varnel::copy
