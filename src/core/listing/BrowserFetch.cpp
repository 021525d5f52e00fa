#include "listing/BrowserFetch.h"

#include "text/TextRoutines.h"

namespace varnel::listing {

text::Bytes BrowserFetch(PageBrowser& browser, ports::PageSource& events, ports::LogSink& log,
                         const std::string& address, const std::string& securityCheckHost) {
  const std::string securityMark = "http://" + securityCheckHost;
  browser.Navigate(address);
  for (int cycle = 1;; ++cycle) {
    for (int i = 0; i < 5; ++i) events.EventPause(200);
    if (cycle == 16) break;
    events.ProcessPendingEvents();
    if (browser.LocationName().find(securityMark) != std::string::npos) {
      log.AppendLog(text::LogTimestamp() + kSecurityCheckMessage);
    }
    if (browser.LoadFinished() && cycle >= 3) break;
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
    case 2:
      return browser.ReceivedPage();
    default:
      return std::nullopt;
  }
}

}  // namespace varnel::listing
