#pragma once
// One cookie store for the whole program: the web views' profile is filled
// from the CookieJar at start, cookies that pages set or remove are written
// back to the jar, and cookies that requests store in the jar reach the views.

#include "core/net/CookieJar.h"

#include <atomic>
#include <memory>
#include <thread>

#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

class QWebEngineCookieStore;

namespace varnel::gui {

QNetworkCookie ToNetworkCookie(const net::Cookie& cookie);
net::Cookie FromNetworkCookie(const QNetworkCookie& cookie, const QUrl& origin = {});
// The address a cookie belongs to, for QWebEngineCookieStore::setCookie.
QUrl CookieOrigin(const net::Cookie& cookie);

class CookieBridge : public QObject {
  Q_OBJECT
 public:
  CookieBridge(net::CookieJar& jar, QWebEngineCookieStore* store, QObject* parent = nullptr);
  ~CookieBridge() override;

 private:
  void JarChanged(const net::CookieChange& change);

  net::CookieJar& m_jar;
  QWebEngineCookieStore* m_store;
  int m_listenerId = 0;
  // Up while a change that the store made is written to the jar.
  std::shared_ptr<std::atomic<bool>> m_fromStore = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace varnel::gui
