/*
 * Keeps the program's cookie jar and the web engine's cookie store in step. The free functions
 * convert one cookie form into the other and give the origin address the store needs for each
 * cookie. The bridge first copies every jar cookie into the store. After that, store additions and
 * removals go to the jar, and jar changes come back to the store on the UI thread through a
 * guarded queued call.
 */
#include "CookieBridge.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QWebEngineCookieStore>

namespace varnel::gui {

// The value of `expires` is in seconds since the epoch. A value of 0 or below adds no expiration
// date, so the cookie stays a session cookie; FromNetworkCookie writes 0 for session cookies, so
// that state survives a round trip.
QNetworkCookie ToNetworkCookie(const net::Cookie& cookie) {
  QNetworkCookie out(QByteArray::fromStdString(cookie.name), QByteArray::fromStdString(cookie.value));
  // A host-only cookie has no domain attribute; the store takes its host from
  // the origin address.
  if (cookie.includeSubdomains) out.setDomain(QString::fromStdString(cookie.domain));
  out.setPath(QString::fromStdString(cookie.path.empty() ? std::string("/") : cookie.path));
  out.setSecure(cookie.secure);
  out.setHttpOnly(cookie.httpOnly);
  if (cookie.expires > 0) out.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.expires, Qt::UTC));
  return out;
}

// The domain falls back to the origin's host when the cookie has none. A leading dot sets
// includeSubdomains: ".example.com" gives true and is kept with its dot, while "example.com" gives
// false.
net::Cookie FromNetworkCookie(const QNetworkCookie& cookie, const QUrl& origin) {
  net::Cookie out;
  QString domain = cookie.domain();
  if (domain.isEmpty()) domain = origin.host();
  out.includeSubdomains = domain.startsWith(QLatin1Char('.'));
  out.domain = domain.toStdString();
  out.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
  out.secure = cookie.isSecure();
  out.httpOnly = cookie.isHttpOnly();
  out.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
  out.name = cookie.name().toStdString();
  out.value = cookie.value().toStdString();
  return out;
}

QUrl CookieOrigin(const net::Cookie& cookie) {
  QString host = QString::fromStdString(cookie.domain);
  while (host.startsWith(QLatin1Char('.'))) host.remove(0, 1);
  QUrl url;
  url.setScheme(cookie.secure ? QStringLiteral("https") : QStringLiteral("http"));
  url.setHost(host);
  url.setPath(QString::fromStdString(cookie.path.empty() ? std::string("/") : cookie.path));
  return url;
}

CookieBridge::CookieBridge(net::CookieJar& jar, QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent), m_jar(jar), m_store(store) {
  // The store is seeded with the jar's current cookies before either direction is connected.
  for (const net::Cookie& cookie : m_jar.AllCookies())
    m_store->setCookie(ToNetworkCookie(cookie), CookieOrigin(cookie));
  // The jar tells only real changes, so a cookie echoed back from the other
  // side changes nothing and the two stores come to rest.
  connect(m_store, &QWebEngineCookieStore::cookieAdded, this,
          [this](const QNetworkCookie& cookie) { m_jar.SetCookie(FromNetworkCookie(cookie)); });
  // The jar is keyed by domain, path and name, so only those three are taken from a removed
  // cookie.
  connect(m_store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
    const net::Cookie c = FromNetworkCookie(cookie);
    m_jar.RemoveCookie(c.domain, c.path, c.name);
  });
  // The guard turns a call queued before the bridge was destroyed into a no-op.
  QPointer<CookieBridge> self(this);
  m_listenerId = m_jar.AddChangeListener([self](const net::CookieChange& change) {
    // Requests store cookies on their own threads; the store is the UI thread's.
    QMetaObject::invokeMethod(
        self.data(),
        [self, change] {
          if (self) self->JarChanged(change);
        },
        Qt::QueuedConnection);
  });
}

// Unregistering stops new calls from the jar; calls that were already queued are covered by the
// guard.
CookieBridge::~CookieBridge() { m_jar.RemoveChangeListener(m_listenerId); }

// Runs on the UI thread. A removal deletes the converted cookie at the same origin that a set
// would have used.
void CookieBridge::JarChanged(const net::CookieChange& change) {
  if (change.removed)
    m_store->deleteCookie(ToNetworkCookie(change.cookie), CookieOrigin(change.cookie));
  else
    m_store->setCookie(ToNetworkCookie(change.cookie), CookieOrigin(change.cookie));
}

}  // namespace varnel::gui
