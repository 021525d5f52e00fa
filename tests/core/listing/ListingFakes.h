#pragma once
// Small stand-ins for the collection's caller, the page source and the log.

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "RecordingPorts.h"
#include "core/ports/CollectView.h"
#include "core/ports/LogSink.h"
#include "core/ports/PageSource.h"
#include "core/text/Gbk.h"

namespace varnel::listing::testing {

// The caller of a collection: `rows` is its list (what it held before, then
// every row handed over), and it records each batch of rows, the progress and
// the running state it was told.
struct FakeView : ports::CollectView {
  fakes::RecordingLog log;
  std::vector<ports::ItemRow> rows;
  std::vector<std::size_t> batches;  // the number of rows of each RowsFound
  std::vector<ports::CollectProgress> progress;
  std::vector<bool> collectingChanges;

  void AppendLog(const std::string& line) override { log.AppendLog(line); }
  std::size_t RowsFound(const std::vector<ports::ItemRow>& found) override {
    batches.push_back(found.size());
    rows.insert(rows.end(), found.begin(), found.end());
    return rows.size();
  }
  void CollectProgressed(const ports::CollectProgress& p) override { progress.push_back(p); }
  void CollectingChanged(bool collecting) override { collectingChanges.push_back(collecting); }
};

// Serves pages by exact address (UTF-8 markup, handed out as GBK bytes the way
// the marketplace sent them, or as UTF-8 the way it sends them today);
// unknown addresses load as empty pages.
struct FakePages : ports::PageSource {
  std::map<std::string, std::string> pages;
  bool utf8 = false;
  // Further texts of a page, as a browser offers them after its own.
  std::map<std::string, std::vector<std::string>> otherTexts;
  std::vector<std::string> loaded;
  int otherTextRequests = 0;
  std::function<void(const std::string&)> onLoad;  // runs while a page "loads"
  int eventRounds = 0;

  text::Bytes LoadPage(const std::string& address) override {
    loaded.push_back(address);
    if (onLoad) onLoad(address);
    auto it = pages.find(address);
    return it == pages.end() ? text::Bytes() : Bytes(it->second);
  }
  std::optional<text::Bytes> OtherPageText(int n) override {
    ++otherTextRequests;
    auto it = loaded.empty() ? otherTexts.end() : otherTexts.find(loaded.back());
    if (it == otherTexts.end() || n < 1 || size_t(n) > it->second.size()) return std::nullopt;
    return Bytes(it->second[size_t(n) - 1]);
  }
  text::Bytes Bytes(const std::string& markup) const { return utf8 ? markup : text::Utf8ToGbk(markup); }
  std::string LocationName() override { return loaded.empty() ? std::string() : loaded.back(); }
  void ProcessPendingEvents() override { ++eventRounds; }
  void EventPause(int) override { ++eventRounds; }
};

using ::varnel::fakes::RecordingLog;

}  // namespace varnel::listing::testing

namespace varnel::ports {

// Progress as a failing expectation shows it.
inline void PrintTo(const CollectProgress& p, std::ostream* os) {
  static const char* const kStages[] = {"FindingPages", "ReadingPage", "Ended"};
  *os << "{" << kStages[int(p.stage)] << ", page " << p.page << " of " << p.pages << ", " << p.rows << " rows"
      << (p.locked ? ", locked}" : "}");
}

}  // namespace varnel::ports
