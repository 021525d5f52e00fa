#pragma once
// What the core asks of a window, as small interfaces. The desktop program
// implements them on its UI thread; the CLI and the tests implement them
// directly. All text is UTF-8.

#include <string>

namespace varnel::app {

// The activity log: each call appends one whole line (which ends in "\r\n");
// lines from different threads are never interleaved.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void AppendLog(const std::string& line) = 0;
};

// A modal message box with a text and a title ("提示", "信息：", "温馨提示：").
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
};

// Processes the caller's pending window events (a no-op without a window).
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ProcessPendingEvents() = 0;
};

}  // namespace varnel::app
