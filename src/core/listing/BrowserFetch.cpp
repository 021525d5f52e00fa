#include "core/listing/BrowserFetch.h"

#include "core/text/TextRoutines.h"

#include <algorithm>

namespace varnel::listing {

namespace {

constexpr int kPauseMs = 50;   // between two comparisons of the content mark
constexpr int kLoadPollMs = 10;  // between two looks at a loading page that tells its quiet time
constexpr int kCycleMs = 1000;
// The content must stay unchanged this long after the load: scripts that draw
// the page change it while they work.
constexpr int kQuietMs = 300;

// Follows the page's content once the load has finished: through the quiet
// time the browser tells, or else by comparing its content mark.
class QuietWatch {
 public:
  // True when the content has not changed for the quiet time.
  bool Settled(PageBrowser& browser) {
    const int told = browser.QuietMs();
    if (told >= 0) {
      m_tells = true;
      m_quietMs = told;
      return told >= kQuietMs && browser.LoadFinished();
    }
    m_tells = false;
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
  // How long to wait before the next look.
  int NextPause() const {
    if (!m_tells) return kPauseMs;
    return m_quietMs == 0 ? kLoadPollMs : std::max(kLoadPollMs, kQuietMs - m_quietMs);
  }

 private:
  std::string m_last;
  int m_quietMs = 0;
  bool m_tells = true;  // until the loaded page says otherwise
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
    for (int waited = 0; waited < kCycleMs && !settled;) {
      const int pause = std::min(quiet.NextPause(), kCycleMs - waited);
      events.EventPause(pause);
      waited += pause;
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
