#pragma once
// A copy run's window as the tests and the benchmarks answer it: it keeps the
// list that the run removes rows from, and records everything else the run
// does. Every call may come from any thread; the fields are written before a
// run and read after it (or through the locked readers while it runs).

#include <cstddef>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/ports/CopyView.h"
#include "core/ports/ItemRow.h"

namespace varnel::fakes {

// A log line without its leading timestamp.
inline std::string WithoutTimestamp(const std::string& line) {
  static const std::regex stamp(R"(^\d+年\d+月\d+日(\d+时)?(\d+分)?(\d+秒)?)");
  return std::regex_replace(line, stamp, "", std::regex_constants::format_first_only);
}

class RecordingCopyView : public ports::CopyView {
 public:
  void AppendLog(const std::string& line) override {
    std::lock_guard lock(m_mutex);
    log.push_back(line);
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    std::lock_guard lock(m_mutex);
    messages.push_back(title + "|" + text);
  }
  void RemoveRows(const std::vector<std::size_t>& indices) override {
    std::lock_guard lock(m_mutex);
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
      if (*it < rows.size()) rows.erase(rows.begin() + static_cast<long>(*it));
    itemCountLabel = std::to_string(rows.size());
  }
  void MarkRowCopied(std::size_t row) override {
    std::lock_guard lock(m_mutex);
    marked.insert(row);
  }
  void SetControls(ports::CopyControls state) override {
    std::lock_guard lock(m_mutex);
    controls.push_back(state);
  }
  void SetPauseCaption(const std::string& caption) override {
    std::lock_guard lock(m_mutex);
    pauseCaption = caption;
  }
  void ShowProgress(const ports::CopyProgress& shown) override {
    std::lock_guard lock(m_mutex);
    progress.push_back(shown);
  }
  void ShowCompletion(const ports::CopyTotals& totals) override {
    std::lock_guard lock(m_mutex);
    completion = totals;
    ++completions;
  }

  std::vector<std::string> Log() {
    std::lock_guard lock(m_mutex);
    return log;
  }
  // Log lines without timestamps that contain `part`.
  std::vector<std::string> LinesWith(const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : Log())
      if (line.find(part) != std::string::npos) found.push_back(WithoutTimestamp(line));
    return found;
  }
  std::vector<ports::CopyProgress> Progress() {
    std::lock_guard lock(m_mutex);
    return progress;
  }

  // The list as the window shows it: set before a run; the run's removals
  // apply to it.
  std::vector<ports::ItemRow> rows;

  // What the run did.
  std::vector<std::string> log;
  std::vector<std::string> messages;  // "title|text"
  std::string pauseCaption;
  std::string itemCountLabel;
  std::set<std::size_t> marked;
  std::vector<ports::CopyControls> controls;
  std::vector<ports::CopyProgress> progress;
  std::optional<ports::CopyTotals> completion;
  int completions = 0;

 private:
  std::mutex m_mutex;
};

}  // namespace varnel::fakes
