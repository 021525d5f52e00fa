#pragma once
// Pause and stop for the copy workers. The window's buttons change the state;
// each worker looks at it at its safe points (between steps, never while it
// holds the run's lock or writes a file) and waits there while paused.

#include <condition_variable>
#include <mutex>

namespace varnel::copy {

// Thrown at a safe point of a stopped run; caught by the worker's own loop and
// never let out of the worker thread.
struct RunStopped {};

class RunControl {
 public:
  void Pause();
  void Continue();
  void Stop();
  bool IsPaused() const;
  bool IsStopped() const;
  // Waits while paused; throws RunStopped once the run is stopped.
  void SafePoint();
  // Workers waiting at a safe point now (for a progress display and for tests).
  int WaitingWorkers() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_paused = false;
  bool m_stopped = false;
  int m_waiting = 0;
};

}  // namespace varnel::copy
