#pragma once
// The activity log as the core writes to it. The desktop program shows it in
// the log box of the main window; the command line prints it.

#include <string>

namespace varnel::ports {

// Each call appends one whole line (which ends in "\r\n"); lines from
// different threads are never interleaved. All text is UTF-8.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void AppendLog(const std::string& line) = 0;
};

}  // namespace varnel::ports
