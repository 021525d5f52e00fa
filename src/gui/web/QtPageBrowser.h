#pragma once
// The embedded browser as listing collection sees it: a QWebEnginePage without
// a view that loads shop and list pages with the user's cookies,
// and the page source that waits for it while the window stays responsive.

#include "listing/BrowserFetch.h"
#include "ports/PageSource.h"

#include <QObject>

#include <functional>

class QWebEnginePage;

namespace varnel::gui {

class QtPageBrowser : public QObject, public listing::PageBrowser {
  Q_OBJECT
 public:
  // `page` gives the web page at the first use (the browser engine starts
  // only when a page is first needed).
  explicit QtPageBrowser(std::function<QWebEnginePage*()> page, QObject* parent = nullptr);
  // Forgets the page (its owner is letting it go); the next load makes one.
  void Forget();
  void Navigate(const std::string& address) override;
  bool LoadFinished() override;
  std::string LocationName() override;
  std::string DocumentMarkup() override;
  std::string LegacyMarkup() override;
  text::Bytes ReceivedPage() override;
  std::string ContentMark() override;
  int QuietMs() override;
  std::string LoadProblem() override { return m_problem; }

 signals:
  // The page's load has ended (well or not).
  void LoadEnded();

 private:
  QWebEnginePage* Page();

  std::function<QWebEnginePage*()> m_makePage;
  QWebEnginePage* m_page = nullptr;
  bool m_loading = false;
  std::string m_problem;  // why the last navigation failed
};

class BrowserPageSource : public ports::PageSource {
 public:
  // `securityCheckHost` is the marketplace's security check (SecurityCheckHost).
  BrowserPageSource(QtPageBrowser& browser, ports::LogSink& log, std::string securityCheckHost)
      : m_browser(browser), m_log(log), m_securityCheckHost(std::move(securityCheckHost)) {}
  text::Bytes LoadPage(const std::string& address) override;
  std::optional<text::Bytes> OtherPageText(int n) override;
  bool OtherPageTextAsksAgain(int n) override { return n == listing::kReceivedPageText; }
  std::string LocationName() override { return m_browser.LocationName(); }
  std::string LastLoadProblem() override { return m_browser.LoadProblem(); }
  // Ends early when the page's load ends.
  void EventPause(int milliseconds) override;
  void ProcessPendingEvents() override;

 private:
  QtPageBrowser& m_browser;
  ports::LogSink& m_log;
  const std::string m_securityCheckHost;
};

}  // namespace varnel::gui
