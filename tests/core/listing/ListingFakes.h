#pragma once
// Small stand-ins for the window, the page source and the log.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RecordingPorts.h"
#include "ports/LogSink.h"
#include "listing/ListingWindow.h"
#include "ports/PageSource.h"
#include "text/Gbk.h"

namespace varnel::listing::testing {

struct FakeWindow : ListingWindow {
  std::string address;
  InputMode mode = InputMode::None;
  std::vector<ports::ItemRow> rows;
  std::string label = "0";
  std::vector<bool> collectingChanges;

  std::string AddressText() override { return address; }
  InputMode CurrentInputMode() override { return mode; }
  void AppendItemRow(const ports::ItemRow& row) override { rows.push_back(row); }
  size_t ItemRowCount() override { return rows.size(); }
  void SetItemCountLabel(const std::string& text) override { label = text; }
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
