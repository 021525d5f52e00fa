#pragma once
// The desktop's "open" action (xdg-open on Linux).

#include <string>

namespace varnel::ports {

// Shows an address in the default web browser, or a file in the program
// associated with its type.
class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  virtual void Open(const std::string& addressOrPath) = 0;
};

}  // namespace varnel::ports
