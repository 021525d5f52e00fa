#pragma once
// A modal message box, as the core asks for one.

#include <string>

namespace varnel::ports {

// Shows a text with a title ("提示", "信息：", "温馨提示：") and returns when the
// user has closed it. All text is UTF-8.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
};

}  // namespace varnel::ports
