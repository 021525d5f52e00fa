// Collection through the embedded browser against market-sim: a shop of the
// "新天猫" layout, a single item, and a shop behind the security check.

#include "AddressBox.h"
#include "CollectPage.h"
#include "GuiTestSupport.h"

#include "MarketSim.h"
#include "settings/ServiceSettings.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <set>

using namespace varnel;
using namespace varnel::gui;

class CollectTest : public QObject {
  Q_OBJECT

  std::unique_ptr<marketsim::MarketSim> m_sim;

  QString ShopAddress(const QString& shop) const {
    return QStringLiteral("http://%1.localhost:%2/").arg(shop).arg(m_sim->Port());
  }

  static std::set<std::string> Ids(const itemlist::ItemList& list) {
    std::set<std::string> ids;
    for (const auto& row : list.Rows()) ids.insert(row.offerId);
    return ids;
  }

 private slots:
  void initTestCase() {
    marketsim::SimOptions options;
    options.dataDir = VARNEL_SIM_DATA_DIR;
    m_sim = std::make_unique<marketsim::MarketSim>(options);
    QVERIFY2(m_sim->Start(), m_sim->LastError().c_str());
    settings::ServiceSettings service;
    service.securityCheckHost = "sec.localhost";
    settings::SetServiceSettings(service);
  }
  void cleanupTestCase() {
    test::WindowFixture::ReleaseSharedWeb();
    m_sim->Stop();
  }

  void collectTmallShop() {
    test::WindowFixture f;
    f.window->ShowSection(4);
    f.window->Collect()->Address()->setText(ShopAddress("tmall"));
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(Ids(f.state.itemList), (std::set<std::string>{"520400001", "520400002", "520400003"}));
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("3"));
    for (const auto& row : f.state.itemList.Rows()) QVERIFY(!row.name.empty());
    const QString log = f.window->Collect()->ActivityLog()->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("  共搜索到：3 个商品")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("总页码数是 1 页！")));
    QProgressBar* bar = f.window->Collect()->Progress();
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 1);
    QVERIFY(f.window->Collect()->AddButton()->isEnabled());
  }

  void collectSingleItem() {
    test::WindowFixture f;
    f.window->ShowSection(2);
    const QString address = QStringLiteral("%1/offer/520100001.html").arg(QString::fromStdString(m_sim->BaseUrl()));
    f.window->Collect()->Address()->setText(address);
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(1));
    QCOMPARE(f.state.itemList.Row(0).offerId, std::string("520100001"));
    QCOMPARE(QString::fromStdString(f.state.itemList.Row(0).address), address);
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("1"));
  }

  void securityCheckIsLogged() {
    test::WindowFixture f;
    f.window->ShowSection(4);
    f.window->Collect()->Address()->setText(ShopAddress("locked"));
    QTest::mouseClick(f.window->Collect()->AddButton(), Qt::LeftButton);
    const QString log = f.window->Collect()->ActivityLog()->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！")), qPrintable(log));
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(0));
  }
};

VARNEL_GUI_TEST_MAIN(CollectTest)
#include "collect.moc"
