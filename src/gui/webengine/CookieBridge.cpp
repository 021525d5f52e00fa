#include "gui/webengine/CookieBridge.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QWebEngineCookieStore>

namespace varnel::gui {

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

namespace {

// Raises a flag for the life of one change that the store made.
class StoreChangeScope {
 public:
  explicit StoreChangeScope(std::atomic<bool>& flag) : m_flag(flag) { m_flag = true; }
  ~StoreChangeScope() { m_flag = false; }
  StoreChangeScope(const StoreChangeScope&) = delete;
  StoreChangeScope& operator=(const StoreChangeScope&) = delete;

 private:
  std::atomic<bool>& m_flag;
};

}  // namespace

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
  for (const net::Cookie& cookie : m_jar.AllCookies())
    m_store->setCookie(ToNetworkCookie(cookie), CookieOrigin(cookie));
  // The jar tells only real changes, so a cookie echoed back from the other
  // side changes nothing and the two stores come to rest.
  // A change that comes from the store is not sent back to it. The echo
  // would arrive late: when a page overwrites a cookie the store reports the
  // old one removed and the new one added, and an echoed removal would then
  // delete the new cookie for a moment, so that a request sent meanwhile (the
  // next step of a sign-in) goes without it.
  connect(m_store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
    const StoreChangeScope scope(*m_fromStore);
    m_jar.SetCookie(FromNetworkCookie(cookie));
  });
  connect(m_store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
    const net::Cookie c = FromNetworkCookie(cookie);
    const StoreChangeScope scope(*m_fromStore);
    m_jar.RemoveCookie(c.domain, c.path, c.name);
  });
  QPointer<CookieBridge> self(this);
  // The jar tells its listeners on the thread that changed it; a change made
  // on this thread while the flag is up is the store's own.
  const std::shared_ptr<std::atomic<bool>> fromStore = m_fromStore;
  const std::thread::id storeThread = std::this_thread::get_id();
  m_listenerId = m_jar.AddChangeListener([self, fromStore, storeThread](const net::CookieChange& change) {
    if (std::this_thread::get_id() == storeThread && fromStore->load()) return;
    // Requests store cookies on their own threads; the store is the UI thread's.
    QMetaObject::invokeMethod(
        self.data(),
        [self, change] {
          if (self) self->JarChanged(change);
        },
        Qt::QueuedConnection);
  });
}

CookieBridge::~CookieBridge() { m_jar.RemoveChangeListener(m_listenerId); }

void CookieBridge::JarChanged(const net::CookieChange& change) {
  if (change.removed)
    m_store->deleteCookie(ToNetworkCookie(change.cookie), CookieOrigin(change.cookie));
  else
    m_store->setCookie(ToNetworkCookie(change.cookie), CookieOrigin(change.cookie));
}

}  // namespace varnel::gui
