// One cookie store both ways: cookies the jar holds reach the web views, and
// cookies a page sets reach the jar (and so every request of the core).

#include "gui/webengine/CookieBridge.h"
#include "GuiTestSupport.h"
#include "gui/web/WebSession.h"

#include "StartedSim.h"
#include "core/net/CookieJar.h"
#include "core/net/TimedRequest.h"
#include "market-sim/MarketSim.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>
#include <optional>

using namespace varnel;
using namespace varnel::gui;

namespace {

std::string JarValue(net::CookieJar& jar, const std::string& domain, const std::string& name) {
  for (const net::Cookie& c : jar.AllCookies())
    if (c.domain == domain && c.name == name) return c.value;
  return {};
}

bool JarHas(net::CookieJar& jar, const std::string& name, const std::string& value) {
  for (const net::Cookie& c : jar.AllCookies())
    if (c.name == name && c.value == value) return true;
  return false;
}

}  // namespace

class CookieTest : public QObject {
  Q_OBJECT

  std::unique_ptr<marketsim::MarketSim> m_sim;
  QTemporaryDir m_dir;
  // The test's cookie store, as the program makes one for itself.
  std::unique_ptr<net::CookieJar> m_jar;
  std::unique_ptr<CookieBridge> m_bridge;

  // The window's shared web profile, made by the browser engine module.
  static QWebEngineProfile* SharedProfile() {
    return qobject_cast<QWebEngineProfile*>(test::WindowFixture::SharedWeb().Profile());
  }

  // Loads an address in a page of the shared profile; the text of its body.
  QString LoadText(const QString& address) {
    QWebEnginePage page(SharedProfile());
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(address));
    if (!loaded.wait(20000)) return {};
    auto text = std::make_shared<std::optional<QString>>();
    page.runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                       [text](const QVariant& v) { *text = v.toString(); });
    // A script that never answers gives no text, which the caller's
    // comparison reports.
    if (!QTest::qWaitFor([text] { return text->has_value(); }, 10000)) return {};
    return text->value_or(QString());
  }

 private slots:
  void initTestCase() {
    m_jar = std::make_unique<net::CookieJar>((m_dir.path() + "/cookies.txt").toStdString());
    std::string why;
    m_sim = support::StartedSimOn(VARNEL_SIM_DATA_DIR, &why);
    QVERIFY2(m_sim, why.c_str());
    m_bridge = std::make_unique<CookieBridge>(*m_jar, SharedProfile()->cookieStore());
  }
  void cleanupTestCase() {
    m_bridge.reset();
    test::WindowFixture::ReleaseSharedWeb();
    m_sim.reset();
    m_jar.reset();
  }

  void conversionKeepsTheCookie_data() {
    QTest::addColumn<bool>("domainCookie");
    QTest::newRow("host only") << false;
    QTest::newRow("domain") << true;
  }

  void conversionKeepsTheCookie() {
    QFETCH(bool, domainCookie);
    net::Cookie c;
    c.domain = domainCookie ? ".shop.example" : "shop.example";
    c.includeSubdomains = domainCookie;
    c.path = "/list";
    c.secure = true;
    c.httpOnly = true;
    c.expires = 2000000000;
    c.name = "sid";
    c.value = "v=1";
    const QNetworkCookie q = ToNetworkCookie(c);
    QCOMPARE(q.domain().isEmpty(), !domainCookie);
    QCOMPARE(CookieOrigin(c), QUrl("https://shop.example/list"));
    QVERIFY(FromNetworkCookie(q, CookieOrigin(c)) == c);
  }

  void jarCookiesReachThePages() {
    net::Cookie c;
    c.domain = "127.0.0.1";
    c.name = "signin";
    c.value = "from-jar";
    m_jar->SetCookie(c);
    const QString echo = QString::fromStdString(m_sim->BaseUrl()) + "/echo";
    QTRY_VERIFY_WITH_TIMEOUT(LoadText(echo).contains("signin=from-jar"), 20000);
    // A cookie the jar drops leaves the pages too.
    QVERIFY(m_jar->RemoveCookie("127.0.0.1", "/", "signin"));
    QTRY_VERIFY_WITH_TIMEOUT(!LoadText(echo).contains("signin=from-jar"), 20000);
  }

  void signInSessionReachesTheNextListingRequest() {
    // The sign-in window's page of market-sim, signed in as a user would.
    QWebEnginePage page(SharedProfile());
    // Signing in as the form does it (its GET form, without a script click
    // whose timing depends on the page): a pass of redirects over every shop
    // host that ends at the signed-in page.
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(QString::fromStdString(m_sim->BaseUrl()) + "/signin.htm?user=demo"));
    QVERIFY(loaded.wait(60000));
    auto body = std::make_shared<QString>();
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
          page.runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                             [body](const QVariant& v) { *body = v.toString(); });
          return body->contains(QStringLiteral("已登录"));
        }(),
        qPrintable(page.url().toString() + QStringLiteral(" shows: ") + *body), 20000);
    // The session set for the shop's host reached the jar through the bridge.
    std::string session;
    QTRY_VERIFY_WITH_TIMEOUT(!(session = JarValue(*m_jar, "putong.localhost", "simsession")).empty(), 10000);

    // The next listing request of the core's request engine carries it.
    m_sim->ClearRequestLog();
    const std::string shop = "http://putong.localhost:" + std::to_string(m_sim->Port());
    net::TimedRequestArgs withJar;
    withJar.cookieJar = m_jar.get();
    QVERIFY(!net::TimedRequest(shop + "/page/offerlist.htm", withJar).empty());
    const auto log = m_sim->LoggedRequests();
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(log[0].line, std::string("putong.localhost/page/offerlist.htm"));
    QCOMPARE(log[0].cookie, "simsession=" + session);
    // And so does the next one of the page browser's profile.
    m_sim->ClearRequestLog();
    LoadText(QStringLiteral("http://wangpu.localhost:%1/page/offerlist.htm").arg(m_sim->Port()));
    std::string sent = "(not requested)";
    for (const auto& request : m_sim->LoggedRequests())
      if (request.line == "wangpu.localhost/page/offerlist.htm") sent = request.cookie;
    QCOMPARE(sent, "simsession=" + session);
  }

  void pageCookiesReachTheJar() {
    LoadText(QString::fromStdString(m_sim->BaseUrl()) + "/cookies/set");
    QTRY_VERIFY_WITH_TIMEOUT(JarHas(*m_jar, "a", "1"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(JarHas(*m_jar, "c", "3"), 10000);
  }
};

VARNEL_GUI_TEST_MAIN(CookieTest)
#include "cookies.moc"
