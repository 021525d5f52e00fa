// Collection through the embedded browser against market-sim: every listing
// page that market-sim serves gives the rows and the page discovery that
// varnel-cli gives on the same page; a single item; a shop behind the
// security check; pages that cannot be read.

#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectController.h"
#include "gui/collect/CollectPage.h"
#include "GuiTestSupport.h"
#include "gui/web/WebSession.h"

#include "StartedSim.h"
#include "core/itemlist/ListFile.h"
#include "core/settings/ServiceSettings.h"
#include "core/text/AtomicFile.h"
#include "market-sim/MarketSim.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <set>

using namespace varnel;
using namespace varnel::gui;

class CollectTest : public QObject {
  Q_OBJECT

  std::unique_ptr<marketsim::MarketSim> m_sim;
  QTemporaryDir m_failingData;
  std::unique_ptr<marketsim::MarketSim> m_failingSim;  // FailingShops
  settings::ServiceSettings m_service;  // the loopback marketplace's security check

  QString ShopAddress(const QString& shop) const {
    return QStringLiteral("http://%1.localhost:%2/").arg(shop).arg(m_sim->Port());
  }

  // What page discovery reported in a log: the item count and the page count
  // (empty when the line is missing).
  static QStringList Discovery(const QString& log) {
    const auto count = QRegularExpression(QStringLiteral("共搜索到：(\\S*) 个商品")).match(log);
    const auto pages = QRegularExpression(QStringLiteral("总页码数是 (\\d+) 页")).match(log);
    return {count.hasMatch() ? count.captured(1) : QString(), pages.hasMatch() ? pages.captured(1) : QString()};
  }

  struct CliCollection {
    std::vector<ports::ItemRow> rows;
    QString log;
  };

  // varnel-cli collect on the same address, with the same service settings.
  CliCollection CollectWithCli(const QString& kind, const QString& address) {
    QTemporaryDir runDir;
    CliCollection result;
    const std::string dir = runDir.path().toStdString();
    std::filesystem::create_directories(dir + "/options");
    if (!text::WriteFileAtomically(dir + "/options/service.ini", "[service]\r\nSecurityCheckHost=sec.localhost\r\n"))
      return result;
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNEL_COOKIE_FILE"), runDir.filePath(QStringLiteral("cookies.txt")));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(VARNEL_BIN_DIR "/varnel-cli"),
              {QStringLiteral("--run-dir"), runDir.path(), QStringLiteral("collect"), kind, address});
    if (!cli.waitForFinished(120000)) return result;
    result.log = QString::fromUtf8(cli.readAllStandardOutput());
    itemlist::ReadListFile(dir + "/items.txt", result.rows);
    return result;
  }

  // The browser engine's processes that this program started.
  static int EngineProcesses() {
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::string stat;
      if (!text::ReadWholeFile((entry.path() / "stat").string(), stat)) continue;
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos || stat.find("(QtWebEngine") == std::string::npos) continue;
      // "pid (comm) state ppid ..."
      const std::size_t ppidAt = stat.find(' ', close + 2);
      if (ppidAt != std::string::npos && stat.compare(ppidAt + 1, self.size() + 1, self + " ") == 0) ++count;
    }
    return count;
  }

  // A market-sim of the sample set and two shops more, with putong's items:
  // `down`, whose page 2 always answers 503, and `flaky`, whose page 2
  // answers 503 the first time only. Started at the first call.
  marketsim::MarketSim* FailingShops() {
    if (m_failingSim) return m_failingSim.get();
    const QTemporaryDir& data = m_failingData;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(VARNEL_SIM_DATA_DIR, data.path().toStdString(), fs::copy_options::recursive, ec);
    if (ec) return nullptr;
    std::ofstream ini(data.filePath(QStringLiteral("market.ini")).toStdString(), std::ios::app | std::ios::binary);
    for (const char* shop : {"down\nfailPages = 2", "flaky\nflakyPages = 2"})
      ini << "\n[shop " << shop
          << "\nlayout = 普通\nperPage = 3\n"
             "offers = 520100001 520100002 520100003 520100004 520100005 520100006 520100007\n";
    ini.close();
    m_failingSim = support::StartedSimOn(data.path().toStdString());
    return m_failingSim.get();
  }

  // A loopback port that nothing listens on (bound and let go).
  static int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
    ::close(fd);
    return port;
  }

  static std::set<std::string> Ids(const itemlist::ItemList& list) {
    std::set<std::string> ids;
    for (const auto& row : list.Rows()) ids.insert(row.offerId);
    return ids;
  }

 private slots:
  void initTestCase() {
    std::string why;
    m_sim = support::StartedSimOn(VARNEL_SIM_DATA_DIR, &why);
    QVERIFY2(m_sim, why.c_str());
    m_service.securityCheckHost = "sec.localhost";
  }
  void cleanupTestCase() {
    test::WindowFixture::ReleaseSharedWeb();
    m_failingSim.reset();
    m_sim.reset();
  }

  void collectLikeTheCommandLine_data() {
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("pages");
    const QString base = QString::fromStdString(m_sim->BaseUrl());
    QTest::newRow("普通 shop, 3 pages") << Section::Shop << ShopAddress("putong") << 7 << QStringLiteral("3");
    QTest::newRow("旺铺 shop") << Section::Shop << ShopAddress("wangpu") << 4 << QStringLiteral("1");
    QTest::newRow("店铺街 shop") << Section::Shop << ShopAddress("jie") << 3 << QStringLiteral("1");
    QTest::newRow("新天猫 shop") << Section::Shop << ShopAddress("tmall") << 3 << QStringLiteral("1");
    QTest::newRow("list by scid") << Section::List << ShopAddress("putong") + "search.htm?&scid=11&viewType=grid" << 3
                                  << QStringLiteral("1");
    QTest::newRow("list by catId") << Section::List << ShopAddress("wangpu") + "search.htm?&catId=31&x=1" << 2
                                   << QStringLiteral("1");
    QTest::newRow("list by category path")
        << Section::List << ShopAddress("putong") + "page/category-22.htm" << 2 << QStringLiteral("1");
    QTest::newRow("keyword list drawn by scripts")
        << Section::List << base + QStringLiteral("/today/search/keywords=连衣裙") << 7 << QStringLiteral("3");
  }
  void collectLikeTheCommandLine() {
    QFETCH(Section, section);
    QFETCH(QString, address);
    QFETCH(int, rows);
    QFETCH(QString, pages);
    m_sim->ClearRequestLog();
    const CliCollection cli =
        CollectWithCli(section == Section::Shop ? QStringLiteral("shop") : QStringLiteral("list"), address);
    QCOMPARE(int(cli.rows.size()), rows);
    const std::vector<std::string> cliRequests = m_sim->RequestLog();

    test::WindowFixture f({}, m_service);
    f.window->ShowSection(section);
    f.window->Collect()->Address()->setText(address);
    m_sim->ClearRequestLog();
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(f.state.itemList.Rows(), cli.rows);
    // Each page the command line asked for, the window asked for as often:
    // once (what else the browser loads, scripts and pictures, aside).
    const std::vector<std::string> windowRequests = m_sim->RequestLog();
    for (const std::string& page : std::set<std::string>(cliRequests.begin(), cliRequests.end()))
      QVERIFY2(std::count(windowRequests.begin(), windowRequests.end(), page) ==
                   std::count(cliRequests.begin(), cliRequests.end(), page),
               page.c_str());
    // Nor does it load the pictures of the listing: the collection reads the
    // markup only, and each picture would be one more request.
    for (const std::string& request : windowRequests)
      QVERIFY2(request.find("/img/") == std::string::npos, request.c_str());
    const QString log = f.window->Collect()->ActivityLog()->toPlainText();
    QCOMPARE(Discovery(log), Discovery(cli.log));
    QCOMPARE(Discovery(log).at(1), pages);
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QString::number(rows));
    QProgressBar* bar = f.window->Collect()->Progress();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->format(), QStringLiteral("采集完成：共 %1 页，%2 个宝贝").arg(pages).arg(rows));
    QVERIFY(f.window->Collect()->AddButton()->isEnabled());
  }

  // Collecting a shop whose items the list holds already adds none of them
  // again, and the log says how many were skipped.
  void collectingAgainAddsEachOfferOnce() {
    test::WindowFixture f({}, m_service);
    f.window->ShowSection(Section::Shop);
    f.window->Collect()->Address()->setText(ShopAddress("putong"));
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(7));
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(7));
    QCOMPARE(Ids(f.state.itemList).size(), std::size_t(7));
    const QString log = f.window->Collect()->ActivityLog()->toPlainText();
    QCOMPARE(log.count(QStringLiteral("跳过了 3 个已在列表中的宝贝")), 2);
    QCOMPARE(log.count(QStringLiteral("跳过了 1 个已在列表中的宝贝")), 1);
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("7"));
  }

  void collectSingleItem() {
    test::WindowFixture f({}, m_service);
    f.window->ShowSection(Section::SingleItem);
    const QString address = QStringLiteral("%1/offer/520100001.html").arg(QString::fromStdString(m_sim->BaseUrl()));
    f.window->Collect()->Address()->setText(address);
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(1));
    QCOMPARE(f.state.itemList.Row(0).offerId, std::string("520100001"));
    QCOMPARE(QString::fromStdString(f.state.itemList.Row(0).address), address);
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("1"));
  }

  // The robot check served in place of page 2 ends the collection: the rows
  // of page 1 stay, as on the command line, and the progress text says why.
  void robotCheckEndsTheCollection() {
    const QString address = QString::fromStdString(m_sim->BaseUrl()) + "/today/search/robotFrom=2/keywords=x";
    const CliCollection cli = CollectWithCli(QStringLiteral("list"), address);
    QCOMPARE(int(cli.rows.size()), 3);
    test::WindowFixture f({}, m_service);
    f.window->ShowSection(Section::List);
    f.window->Collect()->Address()->setText(address);
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(f.state.itemList.Rows(), cli.rows);
    const QString log = f.window->Collect()->ActivityLog()->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("淘宝锁定，请换账号登陆或换IP或稍后再试！")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("第：  3 /3 页")));
    QCOMPARE(f.window->Collect()->Progress()->format(),
             QStringLiteral("采集中止：淘宝锁定，请换账号登陆或换IP或稍后再试"));
  }

  // A few seconds after a collection the browser engine goes: the page, the
  // profile and the engine's processes; the next collection makes them again.
  void browserEngineGoesAfterACollection() {
    test::WindowFixture f({}, m_service);
    f.window->ShowSection(Section::Shop);
    for (int round = 0; round < 2; ++round) {
      f.state.itemList.ClearList();
      f.window->Collect()->Address()->setText(ShopAddress("tmall"));
      QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
      QCOMPARE(f.state.itemList.RowCount(), std::size_t(3));
      QVERIFY(f.controller->Collect().ListingPage());
      QVERIFY(EngineProcesses() > 0);
      QTRY_VERIFY_WITH_TIMEOUT(!f.controller->Collect().ListingPage() && !test::WindowFixture::SharedWeb().HasProfile(),
                               10000);
      QTRY_COMPARE_WITH_TIMEOUT(EngineProcesses(), 0, 10000);
    }
  }

  // A listing page the browser cannot load is tried once more and, failing
  // again, named in the log as on the command line; the collection goes on,
  // its closing line names the failed page, and the rows of the other pages
  // stay. A page that fails once is read on the second try; a shop that does
  // not answer at all adds nothing and says why.
  void unreadablePagesAreNamed_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("lines");  // lines the log holds
    QTest::addColumn<int>("page2Requests");  // how often page 2 was asked for
    QTest::addColumn<QString>("bar");        // the progress bar's text at the end
    QTest::newRow("page 2 answers 503") << QStringLiteral("down") << 4
                                        << QStringList{QStringLiteral("第2页读取失败：HTTP 503"),
                                                       QStringLiteral("】，第 2 页读取失败")}
                                        << 2 << QStringLiteral("采集完成：共 3 页，4 个宝贝，1 页读取失败");
    QTest::newRow("page 2 answers 503 once")
        << QStringLiteral("flaky") << 7 << QStringList{} << 2 << QStringLiteral("采集完成：共 3 页，7 个宝贝");
    QTest::newRow("nothing listening") << QStringLiteral("http://127.0.0.1:%1/").arg(UnusedPort()) << 0
                                       << QStringList{QStringLiteral("店铺页面读取失败：没有应答")} << 0
                                       << QStringLiteral("采集失败：页面读取失败");
  }
  void unreadablePagesAreNamed() {
    QFETCH(QString, address);
    QFETCH(int, rows);
    QFETCH(QStringList, lines);
    QFETCH(int, page2Requests);
    QFETCH(QString, bar);
    marketsim::MarketSim* sim = FailingShops();
    QVERIFY(sim);
    if (!address.startsWith(QLatin1String("http")))
      address = QStringLiteral("http://%1.localhost:%2/").arg(address).arg(sim->Port());
    sim->ClearRequestLog();
    test::WindowFixture f({}, m_service);
    f.window->ShowSection(Section::Shop);
    f.window->Collect()->Address()->setText(address);
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(int(f.state.itemList.RowCount()), rows);
    const QString log = f.window->Collect()->ActivityLog()->toPlainText();
    for (const QString& line : lines) QVERIFY2(log.contains(line), qPrintable(log));
    QCOMPARE(log.contains(QStringLiteral("读取失败")), !lines.isEmpty());
    QCOMPARE(log.count(QStringLiteral("读取成功")), rows == 0 ? 0 : rows == 7 ? 3 : 2);
    // The line of the page that could not be read is marked, no other.
    QStringList marked, failedPages;
    const QRegularExpression failedPage(QStringLiteral("第\\d+页读取失败："));
    for (QTextBlock block = f.window->Collect()->ActivityLog()->document()->begin(); block.isValid();
         block = block.next()) {
      if (block.userState() == CollectPage::kFailedLine) marked << block.text();
      if (block.text().contains(failedPage)) failedPages << block.text();
    }
    QCOMPARE(marked, failedPages);
    QCOMPARE(marked.size(), address.contains(QLatin1String("down.")) ? 1 : 0);
    const std::vector<std::string> requests = sim->RequestLog();
    QCOMPARE(int(std::count_if(requests.begin(), requests.end(),
                               [](const std::string& r) { return r.find("pageNum=2") != std::string::npos; })),
             page2Requests);
    QCOMPARE(f.window->Collect()->Progress()->format(), bar);
    QVERIFY(f.window->Collect()->AddButton()->isEnabled());
  }

  void securityCheckIsLogged() {
    test::WindowFixture f({}, m_service);
    f.window->ShowSection(Section::Shop);
    f.window->Collect()->Address()->setText(ShopAddress("locked"));
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    const QString log = f.window->Collect()->ActivityLog()->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！")), qPrintable(log));
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(0));
    QCOMPARE(f.window->Collect()->Progress()->format(), QStringLiteral("采集完成：没有找到宝贝"));
    const CliCollection cli = CollectWithCli(QStringLiteral("shop"), ShopAddress("locked"));
    QVERIFY(cli.rows.empty());
    QCOMPARE(Discovery(log), Discovery(cli.log));
  }
};

VARNEL_GUI_TEST_MAIN(CollectTest)
#include "collect.moc"
