#pragma once
// The activity log as the core writes to it: lines, or the events of a copy
// run and a collection. The desktop program shows it in the log box of the
// main window; the command line prints it.

#include <string>

#include "core/ports/LogEvent.h"

namespace varnel::ports {

// Each call appends one whole line (which ends in "\r\n"); lines from
// different threads are never interleaved. All text is UTF-8.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void AppendLog(const std::string& line) = 0;
  // One event of a copy run or a collection. A sink that wants only the text
  // gets the event's line; one that reads the events (the window, the
  // command line's JSON) takes them here.
  virtual void AppendEvent(const LogEvent& event) { AppendLog(FormatLogEvent(event)); }
};

}  // namespace varnel::ports
