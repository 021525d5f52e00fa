#include "core/listing/BrowserFetch.h"

#include "core/text/TextRoutines.h"

namespace varnel::listing {

namespace {

constexpr int kPauseMs = 50;
constexpr int kPausesPerCycle = 20;  // a cycle of one second
// The content must stay unchanged this long after the load: scripts that draw
// the page change it while they work.
constexpr int kQuietMs = 300;

// Follows the page's content mark once the load has finished; true when the
// mark has not changed for the quiet time.
class QuietWatch {
 public:
  bool Settled(PageBrowser& browser) {
    std::string mark = browser.ContentMark();
    if (mark.empty() || !browser.LoadFinished()) {
      m_quietMs = 0;
      m_last = std::move(mark);
      return false;
    }
    m_quietMs = mark == m_last ? m_quietMs + kPauseMs : 0;
    m_last = std::move(mark);
    return m_quietMs >= kQuietMs;
  }

 private:
  std::string m_last;
  int m_quietMs = 0;
};

}  // namespace

ports::LogEvent SecurityCheckEvent() {
  ports::LogEvent event = ports::EventNow(ports::LogKind::Blocked);
  event.worker = 1;
  return event;
}

text::Bytes BrowserFetch(PageBrowser& browser, ports::PageSource& events, ports::LogSink& log,
                         const std::string& address, const std::string& securityCheckHost) {
  const std::string securityMark = "http://" + securityCheckHost;
  browser.Navigate(address);
  QuietWatch quiet;
  for (int cycle = 1;; ++cycle) {
    bool settled = false;
    for (int i = 0; i < kPausesPerCycle && !settled; ++i) {
      events.EventPause(kPauseMs);
      settled = quiet.Settled(browser);
    }
    if (cycle == 16 && !settled) break;
    events.ProcessPendingEvents();
    if (browser.LocationName().find(securityMark) != std::string::npos) {
      log.AppendEvent(SecurityCheckEvent());
    }
    if (settled || (browser.LoadFinished() && cycle >= 3)) break;
  }
  return MarkupBytes(browser.DocumentMarkup());
}

text::Bytes MarkupBytes(const std::string& markup) {
  const std::string charset = text::DeclaredCharset(markup);
  if (charset == "utf-8" || charset == "utf8") return markup;
  return text::Utf8ToGbk(markup);
}

std::optional<text::Bytes> OtherBrowserText(PageBrowser& browser, int n) {
  switch (n) {
    case 1: {
      const std::string legacy = browser.LegacyMarkup();
      return legacy.empty() ? text::Bytes() : MarkupBytes(legacy);
    }
    case kReceivedPageText:
      return browser.ReceivedPage();
    default:
      return std::nullopt;
  }
}

}  // namespace varnel::listing
