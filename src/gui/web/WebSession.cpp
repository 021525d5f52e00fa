#include "web/WebSession.h"

#include "web/CookieBridge.h"

#include <QWebEngineProfile>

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

}  // namespace varnel::gui
