#pragma once
// The activity log on a terminal, for the callers without a window (the
// command line, the benchmarks).

#include <mutex>
#include <ostream>
#include <string>

#include "ports/LogSink.h"

namespace varnel::ports {

// Writes each line whole to one stream and flushes it, under a lock, so that
// lines from different threads never interleave and a reader of a pipe sees
// them as they come.
class ConsoleLog : public LogSink {
 public:
  enum class LineEnd {
    // The line exactly as the core wrote it (ending in CR LF).
    AsWritten,
    // The terminal's own line end: the trailing CR and LF become one LF.
    Newline,
  };
  explicit ConsoleLog(std::ostream& out, LineEnd lineEnd = LineEnd::AsWritten) : m_out(out), m_lineEnd(lineEnd) {}

  void AppendLog(const std::string& line) override;
  // Writes a block of several lines as it is, in one piece.
  void WriteBlock(const std::string& text);

 private:
  std::mutex m_mutex;
  std::ostream& m_out;
  const LineEnd m_lineEnd;
};

}  // namespace varnel::ports
