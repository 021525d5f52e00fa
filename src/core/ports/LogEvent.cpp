/*
 * Turns LogEvent values into the activity log's text and into machine words. FormatLogEvent puts
 * the event's time first, then the words: CollectWords handles the collection's page kinds, passes
 * every other kind to CopyWords for item and run kinds, and CopyWords falls back to the raw detail
 * for Note, Step and Problem. EventNow stamps an event with the current log time, and WordsNow
 * builds a free-worded line on top of it. LogKindName and IsFailure read only the kind, for
 * callers that want the event rather than its line.
 */
#include "core/ports/LogEvent.h"

#include "core/text/TextRoutines.h"

namespace varnel::ports {
namespace {

// Decimal text of a count, row or worker number, used in every worded line.
std::string N(long long value) { return std::to_string(value); }

// "线程：2" as the copy workers' lines begin, " 线程：2" as the end of an item.
std::string Worker(const LogEvent& e) { return "线程：" + N(e.worker); }

// The words after the time of the item and run lines.
std::string CopyWords(const LogEvent& e) {
  // Note, Step and Problem reach the default and print their detail unchanged; the page kinds
  // never get here because CollectWords takes them first.
  switch (e.kind) {
    case LogKind::ItemStarted:
      return Worker(e) + "  开始下载 第：" + N(e.row) + "/" + N(e.total) + " 个宝贝:" + e.detail;
    case LogKind::ItemRetry:
      return Worker(e) + "  第" + N(e.row) + "个宝贝下载失败！正在重试！";
    case LogKind::ItemGivenUp:
      return Worker(e) + "  第" + N(e.row) + "个宝贝下载失败！####################";
    case LogKind::ItemDone:
    case LogKind::ItemNotCopied:
      // ItemNotCopied's detail is not part of the line; a sink that needs the reason reads the
      // field.
      return " " + Worker(e) + " 第：" + N(e.row) + "/" + N(e.total) + " 个宝贝 下载完成！";
    case LogKind::ItemFailed:
      return Worker(e) + "  第" + N(e.row) + "个宝贝处理出错：" + e.detail;
    case LogKind::RunSummary:
      // Example: worker 2, row 10, total 10, count 8, failed 2, untried 1 gives "线程：2 第：10/10 个宝贝
      // 下载完成！成功： 8 失败：2（其中未尝试：1） 正在写文件..." with a leading space; with untried 0 the parenthesised
      // part is dropped.
      return " " + Worker(e) + " 第：" + N(e.row) + "/" + N(e.total) + " 个宝贝 下载完成！成功： " + N(e.count) +
             " 失败：" + N(e.failed) + (e.untried > 0 ? "（其中未尝试：" + N(e.untried) + "）" : "") + " 正在写文件...";
    case LogKind::PackageWritten:
      return " 文件写成功！";
    case LogKind::NothingWritten:
      return " 没有复制成功的宝贝，未写文件：" + e.path;
    case LogKind::PackageFailed:
      return " 文件写失败！" + e.path + "（" + e.detail + "）";
    case LogKind::RunStopped:
      return "  复制已停止：共 " + N(e.total) + " 个宝贝，成功： " + N(e.count) + " 失败：" + N(e.failed) +
             " 未完成：" + N(e.untried);
    default:
      return e.detail;
  }
}

// The words after the time of the collection's page lines.
std::string CollectWords(const LogEvent& e) {
  // Worker prefix shared by the page lines; CollectFinished is worded without it.
  const std::string thread = "  线程：" + N(e.worker);
  switch (e.kind) {
    case LogKind::PageStarted:
      return thread + "  正在读取宝贝列表 第：  " + N(e.row) + " /" + N(e.total) + " 页";
    case LogKind::PageFailed:
      return thread + "  第" + N(e.row) + "页读取失败：" + e.detail;
    case LogKind::PageRead:
      return thread + "  读取成功，成功提取了：  " + N(e.count) + "  个宝贝";
    case LogKind::CollectFinished:
      // An empty detail means every page was read, so the unread-pages clause is left out.
      return "  宝贝下载完成 【共提取了：  " + N(e.count) + "  个宝贝】" +
             (e.detail.empty() ? std::string() : "，第 " + e.detail + " 页读取失败");
    case LogKind::Blocked:
      return thread + "  淘宝锁定，请换账号登陆或换IP或稍后再试！";
    default:
      return CopyWords(e);
  }
}

}  // namespace

LogEvent EventNow(LogKind kind) {
  LogEvent event;
  event.kind = kind;
  event.time = text::LogTimestamp();
  return event;
}

LogEvent WordsNow(std::string words, LogKind kind) {
  LogEvent event = EventNow(kind);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
  event.detail = std::move(words);
  return event;
}

std::string FormatLogEvent(const LogEvent& event) { return event.time + CollectWords(event) + "\r\n"; }

const char* LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::Note:
      return "note";
    case LogKind::Step:
      return "step";
    case LogKind::Problem:
      return "problem";
    case LogKind::ItemStarted:
      return "item_started";
    case LogKind::ItemRetry:
      return "item_retry";
    case LogKind::ItemGivenUp:
      return "item_given_up";
    case LogKind::ItemDone:
      return "item_done";
    case LogKind::ItemFailed:
      return "item_failed";
    case LogKind::ItemNotCopied:
      return "item_not_copied";
    case LogKind::RunSummary:
      return "run_summary";
    case LogKind::PackageWritten:
      return "package_written";
    case LogKind::NothingWritten:
      return "nothing_written";
    case LogKind::PackageFailed:
      return "package_failed";
    case LogKind::RunStopped:
      return "run_stopped";
    case LogKind::PageStarted:
      return "page_started";
    case LogKind::PageFailed:
      return "page_failed";
    case LogKind::PageRead:
      return "page_read";
    case LogKind::CollectFinished:
      return "collect_finished";
    case LogKind::Blocked:
      return "blocked";
  }
  // Reached only for a value outside the enumerators, for example an integer cast to LogKind.
  return "note";
}

// ItemNotCopied counts as a failure although its line reads as done; ItemGivenUp, RunStopped and
// NothingWritten do not count.
bool IsFailure(const LogEvent& event) {
  return event.kind == LogKind::ItemFailed || event.kind == LogKind::ItemNotCopied ||
         event.kind == LogKind::PackageFailed || event.kind == LogKind::PageFailed || event.kind == LogKind::Blocked;
}

}  // namespace varnel::ports
