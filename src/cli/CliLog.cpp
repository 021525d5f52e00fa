/*
 * Turns a command's log into standard output in one of two forms. As text, lines and events pass
 * to a single ConsoleLog worded as the program words them; as JSON, each line becomes a "note"
 * object and each event an object of its kind, time, the fields that apply and its text wording. A
 * run's completion is written as a block: a Chinese summary or one "completed" object.
 */
#include "cli/CliLog.h"

#include <nlohmann/json.hpp>

namespace varnel::cli {
namespace {

using ports::LogKind;

// Text that is no valid UTF-8 (a page's title, a system message) is written
// with replacement characters rather than ending the log.
std::string Dump(const nlohmann::ordered_json& object) {
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Drops every trailing "\n" and "\r", so "done\r\n" becomes "done" and no line end is carried
// inside a JSON string.
std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The counts an event carries, under the names they have for its kind.
void AddCounts(nlohmann::ordered_json& object, const ports::LogEvent& event) {
  switch (event.kind) {
    case LogKind::RunSummary:
    case LogKind::RunStopped:
      object["copied"] = event.count;
      object["failed"] = event.failed;
      // The same third count is named by kind: a stopped run reports "unfinished", a finished one
      // "untried".
      object[event.kind == LogKind::RunStopped ? "unfinished" : "untried"] = event.untried;
      break;
    case LogKind::PageRead:
    case LogKind::CollectFinished:
      object["rows"] = event.count;
      break;
    default:
      break;
  }
}

}  // namespace

std::string EventJson(const ports::LogEvent& event) {
  nlohmann::ordered_json object;
  object["kind"] = ports::LogKindName(event.kind);
  object["time"] = event.time;
  // Zero or empty fields are left out, so a worker or row of 0 reads the same as none.
  if (event.worker > 0) object["worker"] = event.worker;
  if (event.row > 0) object["row"] = event.row;
  if (event.total > 0) object["total"] = event.total;
  if (!event.offer.empty()) object["offer"] = event.offer;
  if (!event.detail.empty()) object["detail"] = event.detail;
  if (!event.path.empty()) object["path"] = event.path;
  AddCounts(object, event);
  object["text"] = WithoutLineEnd(ports::FormatLogEvent(event));
  return Dump(object);
}

// JSON forces the newline line end so that each object stands on its own line.
CliLog::CliLog(std::ostream& out, Format format, ports::ConsoleLog::LineEnd lineEnd,
               ports::ConsoleLog::Flushing flushing)
    : m_console(out, format == Format::Json ? ports::ConsoleLog::LineEnd::Newline : lineEnd, flushing),
      m_format(format) {}

void CliLog::AppendLog(const std::string& line) {
  if (!Json()) {
    m_console.AppendLog(line);
    return;
  }
  const std::string words = WithoutLineEnd(line);
  m_console.AppendLog(Dump({{"kind", "note"}, {"detail", words}, {"text", words}}));
}

void CliLog::AppendEvent(const ports::LogEvent& event) {
  m_console.AppendLog(Json() ? EventJson(event) : ports::FormatLogEvent(event));
}

void CliLog::WriteCompletion(const ports::CopyTotals& totals) {
  if (Json()) {
    m_console.WriteBlock(Dump({{"kind", "completed"},
                               {"total", totals.totalRows},
                               {"copied", totals.copiedCount},
                               {"failed", totals.failedCount},
                               {"untried", totals.untriedCount}}) +
                         "\n");
    return;
  }
  // The "未尝试" line appears only when some rows were untried, while the JSON form always carries
  // "untried".
  m_console.WriteBlock("复制已经完成：\n下载总数： " + std::to_string(totals.totalRows) + "\n成功下载： " +
                       std::to_string(totals.copiedCount) + "\n下载失败： " + std::to_string(totals.failedCount) +
                       "\n" +
                       (totals.untriedCount > 0 ? "未尝试： " + std::to_string(totals.untriedCount) + "\n" : ""));
}

}  // namespace varnel::cli
