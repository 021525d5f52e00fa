#pragma once
// The embedded browser as listing collection sees it: a QWebEnginePage without
// a view that loads shop and list pages with the user's cookies. Part of the
// browser engine module; the program reaches it as a listing::PageBrowser.

#include "core/listing/BrowserFetch.h"

#include <QObject>

#include <functional>

class QWebEnginePage;

namespace varnel::gui {

class QtPageBrowser : public QObject, public listing::PageBrowser {
  Q_OBJECT
 public:
  // `page` gives the web page at the first use (the browser engine starts
  // only when a page is first needed).
  explicit QtPageBrowser(std::function<QObject*()> page, QObject* parent = nullptr);
  // Forgets the page (its owner is letting it go); the next load makes one.
  Q_INVOKABLE void Forget();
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

  std::function<QObject*()> m_makePage;
  QWebEnginePage* m_page = nullptr;
  bool m_loading = false;
  std::string m_problem;  // why the last navigation failed
};

}  // namespace varnel::gui
