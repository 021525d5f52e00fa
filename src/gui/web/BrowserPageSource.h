#pragma once
// The page source of listing collection in the window: the browser engine's
// listing browser, waited for while the window stays responsive.

#include "core/listing/BrowserFetch.h"
#include "core/ports/PageSource.h"

#include "gui/web/EngineParts.h"

#include <functional>

namespace varnel::gui {

class BrowserPageSource : public ports::PageSource {
 public:
  // `browser` makes the engine module's listing browser at the first load;
  // `securityCheckHost` is the marketplace's security check
  // (SecurityCheckHost).
  BrowserPageSource(std::function<EngineParts::ListingBrowser()> browser, ports::LogSink& log,
                    std::string securityCheckHost)
      : m_makeBrowser(std::move(browser)), m_log(log), m_securityCheckHost(std::move(securityCheckHost)) {}
  text::Bytes LoadPage(const std::string& address) override;
  std::optional<text::Bytes> OtherPageText(int n) override;
  bool OtherPageTextAsksAgain(int n) override { return n == listing::kReceivedPageText; }
  std::string LocationName() override { return Browser().LocationName(); }
  std::string LastLoadProblem() override { return Browser().LoadProblem(); }
  // Ends early when the page's load ends.
  void EventPause(int milliseconds) override;
  void ProcessPendingEvents() override;

 private:
  listing::PageBrowser& Browser();

  std::function<EngineParts::ListingBrowser()> m_makeBrowser;
  EngineParts::ListingBrowser m_browser;
  ports::LogSink& m_log;
  const std::string m_securityCheckHost;
};

}  // namespace varnel::gui
