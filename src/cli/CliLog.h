#pragma once
// The log of a command on standard output: the lines as the program words
// them, or (--json) one JSON object per event and line, for a script that
// follows a run.

#include <ostream>
#include <string>

#include "core/ports/ConsoleLog.h"
#include "core/ports/CopyView.h"
#include "core/ports/LogEvent.h"
#include "core/ports/LogSink.h"

namespace varnel::cli {

class CliLog : public ports::LogSink {
 public:
  enum class Format { Text, Json };
  // `lineEnd` and `flushing` as for the text; JSON lines end in "\n".
  CliLog(std::ostream& out, Format format, ports::ConsoleLog::LineEnd lineEnd, ports::ConsoleLog::Flushing flushing);

  // A line that comes as text alone: as JSON, a note of its words.
  void AppendLog(const std::string& line) override;
  void AppendEvent(const ports::LogEvent& event) override;
  // The completion of a copy run: a block of text, or the "completed" event.
  void WriteCompletion(const ports::CopyTotals& totals);
  // Writes the gathered lines now (before a message on standard error).
  void Flush() { m_console.Flush(); }
  bool Json() const { return m_format == Format::Json; }

 private:
  ports::ConsoleLog m_console;
  const Format m_format;
};

// One event as a line of JSON (without its line end): its kind, time and the
// fields that apply to it, and "text", the line as the text log words it.
std::string EventJson(const ports::LogEvent& event);

}  // namespace varnel::cli
