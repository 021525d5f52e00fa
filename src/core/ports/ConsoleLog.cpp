#include "core/ports/ConsoleLog.h"

namespace varnel::ports {
namespace {

// Gathered lines past this size are written at once rather than at the
// next interval.
constexpr size_t kMaxGatheredBytes = 64 * 1024;

}  // namespace

ConsoleLog::ConsoleLog(std::ostream& out, LineEnd lineEnd, Flushing flushing)
    : m_out(out), m_lineEnd(lineEnd), m_flushing(flushing) {
  if (m_flushing == Flushing::Batched) m_flusher = std::thread([this] { RunFlusher(); });
}

ConsoleLog::~ConsoleLog() {
  {
    std::lock_guard lock(m_mutex);
    m_ending = true;
  }
  m_changed.notify_all();
  if (m_flusher.joinable()) m_flusher.join();
  std::lock_guard lock(m_mutex);
  WriteGathered();
}

void ConsoleLog::AppendLog(const std::string& line) {
  std::lock_guard lock(m_mutex);
  const bool wasEmpty = m_gathered.empty();
  if (m_lineEnd == LineEnd::AsWritten) {
    m_gathered += line;
  } else {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
    m_gathered.append(line, 0, end);
    m_gathered += '\n';
  }
  if (m_flushing == Flushing::EachLine || m_gathered.size() >= kMaxGatheredBytes)
    WriteGathered();
  else if (wasEmpty)
    m_changed.notify_one();  // the flusher's interval starts with the first line
}

void ConsoleLog::WriteBlock(const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_gathered += text;
  WriteGathered();
}

void ConsoleLog::Flush() {
  std::lock_guard lock(m_mutex);
  WriteGathered();
}

void ConsoleLog::WriteGathered() {
  if (m_gathered.empty()) return;
  // A stream that failed once (a reader that went away) is written no more:
  // the log is lost, the work it tells of goes on.
  if (m_out) {
    m_out.write(m_gathered.data(), static_cast<std::streamsize>(m_gathered.size()));
    m_out.flush();
  }
  m_gathered.clear();
}

void ConsoleLog::RunFlusher() {
  std::unique_lock lock(m_mutex);
  while (!m_ending) {
    m_changed.wait(lock, [this] { return m_ending || !m_gathered.empty(); });
    if (m_ending) break;
    // The lines of the next interval join the first one; the end of the log
    // cuts the wait short.
    m_changed.wait_for(lock, kBatchInterval, [this] { return m_ending; });
    WriteGathered();
  }
}

}  // namespace varnel::ports
