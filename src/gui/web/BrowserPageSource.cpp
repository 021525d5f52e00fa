#include "gui/web/BrowserPageSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace varnel::gui {

listing::PageBrowser& BrowserPageSource::Browser() {
  if (!m_browser.browser) m_browser = m_makeBrowser();
  return *m_browser.browser;
}

std::optional<text::Bytes> BrowserPageSource::OtherPageText(int n) { return listing::OtherBrowserText(Browser(), n); }

text::Bytes BrowserPageSource::LoadPage(const std::string& address) {
  return listing::BrowserFetch(Browser(), *this, m_log, address, m_securityCheckHost);
}

void BrowserPageSource::EventPause(int milliseconds) {
  // The wait runs the event loop rather than sleeping, so the window and the
  // browser engine stay responsive throughout it.
  // The end of a load ends the wait too, so that a page is looked at the
  // moment it has loaded.
  QCoreApplication::processEvents();
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  QMetaObject::Connection loaded;
  if (m_browser.object) loaded = QObject::connect(m_browser.object, SIGNAL(LoadEnded()), &loop, SLOT(quit()));
  loop.exec();
  QObject::disconnect(loaded);
  QCoreApplication::processEvents();
}

void BrowserPageSource::ProcessPendingEvents() { QCoreApplication::processEvents(); }

}  // namespace varnel::gui
