#pragma once
// Lets a caller with a window keep it alive while the core works on the
// caller's thread.

namespace varnel::ports {

// Processes the caller's pending window events (a no-op without a window).
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ProcessPendingEvents() = 0;
};

}  // namespace varnel::ports
