#pragma once
// The desktop clipboard, as the core writes to it.

#include <string>

namespace varnel::ports {

// Puts a UTF-8 text on the clipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
};

}  // namespace varnel::ports
