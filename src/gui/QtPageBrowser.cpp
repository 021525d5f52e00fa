#include "QtPageBrowser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

namespace varnel::gui {

namespace {

constexpr int kScriptWaitMs = 10000;

// Runs a script in the page and waits for its text result, keeping the window
// responsive; empty when the page does not answer in time.
QString RunScript(QWebEnginePage* page, const QString& script) {
  struct Answer {
    QString text;
    bool done = false;
  };
  auto answer = std::make_shared<Answer>();
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  QPointer<QEventLoop> guard(&loop);
  page->runJavaScript(script, [answer, guard](const QVariant& result) {
    answer->text = result.toString();
    answer->done = true;
    if (guard) guard->quit();
  });
  if (!answer->done) {
    limit.start(kScriptWaitMs);
    loop.exec();
  }
  return answer->text;
}

}  // namespace

QtPageBrowser::QtPageBrowser(QWebEnginePage* page, QObject* parent) : QObject(parent), m_page(page) {
  connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
  connect(m_page, &QWebEnginePage::loadFinished, this, [this] { m_loading = false; });
}

void QtPageBrowser::Navigate(const std::string& address) {
  m_loading = true;
  m_page->load(QUrl(QString::fromStdString(address)));
}

bool QtPageBrowser::LoadFinished() { return !m_loading; }

std::string QtPageBrowser::LocationName() {
  const QString title = m_page->title();
  return (title.isEmpty() ? m_page->url().toString() : title).toStdString();
}

std::string QtPageBrowser::DocumentMarkup() {
  return RunScript(m_page, QStringLiteral("document.body ? document.documentElement.outerHTML : ''")).toStdString();
}

text::Bytes BrowserPageSource::LoadPage(const std::string& address) {
  if (m_beforeLoad) m_beforeLoad();
  return listing::BrowserFetch(m_browser, *this, m_log, address);
}

void BrowserPageSource::EventPause(int milliseconds) {
  // The wait runs the event loop rather than sleeping, so the window and the
  // browser engine stay responsive throughout it.
  QCoreApplication::processEvents();
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  QCoreApplication::processEvents();
}

void BrowserPageSource::ProcessPendingEvents() { QCoreApplication::processEvents(); }

}  // namespace varnel::gui
