#include "ports/ConsoleLog.h"

namespace varnel::ports {

void ConsoleLog::AppendLog(const std::string& line) {
  if (m_lineEnd == LineEnd::AsWritten) {
    WriteBlock(line);
    return;
  }
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  text += '\n';
  WriteBlock(text);
}

void ConsoleLog::WriteBlock(const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_out << text << std::flush;
}

}  // namespace varnel::ports
