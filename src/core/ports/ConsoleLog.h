#pragma once
// The activity log on a terminal, for the callers without a window (the
// command line, the benchmarks).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "core/ports/LogSink.h"

namespace varnel::ports {

// Writes lines whole to one stream, under a lock, so that lines from
// different threads never interleave. Each line is written and flushed at
// once, or (Batched) gathered and written in one piece at most
// kBatchInterval after the first of them came, and when the log ends: a copy
// run logs some twenty lines per item, and a write each is a cost of its own.
class ConsoleLog : public LogSink {
 public:
  enum class LineEnd {
    // The line exactly as the core wrote it (ending in CR LF).
    AsWritten,
    // The terminal's own line end: the trailing CR and LF become one LF.
    Newline,
  };
  enum class Flushing { EachLine, Batched };
  static constexpr std::chrono::milliseconds kBatchInterval{100};

  explicit ConsoleLog(std::ostream& out, LineEnd lineEnd = LineEnd::AsWritten, Flushing flushing = Flushing::EachLine);
  ~ConsoleLog() override;  // writes what is still gathered
  ConsoleLog(const ConsoleLog&) = delete;
  ConsoleLog& operator=(const ConsoleLog&) = delete;

  void AppendLog(const std::string& line) override;
  // Writes a block of several lines as it is, in one piece, after the lines
  // gathered before it.
  void WriteBlock(const std::string& text);
  // Writes the gathered lines now (before something else goes to the
  // terminal, such as a message on standard error).
  void Flush();

 private:
  void WriteGathered();  // with m_mutex held
  void RunFlusher();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::ostream& m_out;
  const LineEnd m_lineEnd;
  const Flushing m_flushing;
  std::string m_gathered;
  bool m_ending = false;
  std::thread m_flusher;  // Batched only
};

}  // namespace varnel::ports
