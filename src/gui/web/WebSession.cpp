#include "gui/web/WebSession.h"

#include "gui/web/CookieBridge.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

namespace varnel::gui {

WebSession::WebSession(net::CookieJar* jar, QObject* parent) : QObject(parent), m_jar(jar) {}

WebSession::~WebSession() {
  // The bridge listens to the profile's cookie store: it goes first.
  m_cookies.reset();
}

QWebEngineProfile* WebSession::Profile() {
  if (!m_profile) {
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    if (m_jar) m_cookies = std::make_unique<CookieBridge>(*m_jar, m_profile->cookieStore());
  }
  return m_profile;
}

bool WebSession::Release() {
  if (!m_profile) return true;
  // The pages live under the windows that show them (the start and help
  // pages, the sign-in window); one of them still holds the profile.
  for (QWidget* widget : QApplication::allWidgets())
    for (QWebEnginePage* page : widget->findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly))
      if (page->profile() == m_profile) return false;
  m_cookies.reset();
  delete m_profile;
  m_profile = nullptr;
  return true;
}

}  // namespace varnel::gui
