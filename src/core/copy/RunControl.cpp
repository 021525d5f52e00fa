/*
 * Holds the pause and stop flags under one mutex. A worker's SafePoint blocks while the run is
 * paused and throws RunStopped once it is stopped, and Continue and Stop wake every waiter.
 */
#include "core/copy/RunControl.h"

namespace varnel::copy {

void RunControl::Pause() {
  std::lock_guard lock(m_mutex);
  m_paused = true;
}

void RunControl::Continue() {
  {
    std::lock_guard lock(m_mutex);
    m_paused = false;
  }
  m_changed.notify_all();
}

void RunControl::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  m_changed.notify_all();
}

bool RunControl::IsPaused() const {
  std::lock_guard lock(m_mutex);
  return m_paused;
}

bool RunControl::IsStopped() const {
  std::lock_guard lock(m_mutex);
  return m_stopped;
}

void RunControl::SafePoint() {
  std::unique_lock lock(m_mutex);
  if (m_paused && !m_stopped) {
    ++m_waiting;
    m_changed.wait(lock, [this] { return !m_paused || m_stopped; });
    --m_waiting;
  }
  // Checked again after waking, so Stop ends a paused worker's wait with the throw.
  if (m_stopped) throw RunStopped{};
}

int RunControl::WaitingWorkers() const {
  std::lock_guard lock(m_mutex);
  return m_waiting;
}

}  // namespace varnel::copy
