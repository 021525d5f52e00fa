// The copy run from the window against market-sim: the enabled states while it
// runs, after "停止" and after its end, pause and continue, the completion
// window and the package file.

#include "collect/AddressBox.h"
#include "collect/CollectPage.h"
#include "copy/CompletionWindow.h"
#include "copy/CopyController.h"
#include "GuiTestSupport.h"

#include "MarketSim.h"
#include "preset/CredentialPool.h"
#include "copy/CopyRun.h"
#include "net/XmlHttpFetch.h"
#include "settings/ServiceSettings.h"
#include "text/AtomicFile.h"
#include "text/Gbk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace varnel;
using namespace varnel::gui;

namespace {

struct Expect {
  bool generate, pause, stop, locked;
};

void CheckControls(CollectPage* page, const Expect& e) {
  QCOMPARE(page->GenerateButton()->isEnabled(), e.generate);
  QCOMPARE(page->PauseButton()->isEnabled(), e.pause);
  QCOMPARE(page->StopButton()->isEnabled(), e.stop);
  for (QWidget* w : {(QWidget*)page->AddButton(), (QWidget*)page->ImportButton(), (QWidget*)page->ChangeButton(),
                     (QWidget*)page->DeleteButton(), (QWidget*)page->ClearButton(), (QWidget*)page->ItemList()})
    QCOMPARE(w->isEnabled(), !e.locked);
  QVERIFY(page->ExportButton()->isEnabled());
}

CompletionWindow* VisibleCompletionWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<CompletionWindow*>(w); c && c->isVisible()) return c;
  return nullptr;
}

void CloseCompletionWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<CompletionWindow*>(w)) w->close();
}

}  // namespace

class CopyRunTest : public QObject {
  Q_OBJECT

  std::unique_ptr<marketsim::MarketSim> m_sim;
  std::unique_ptr<marketsim::MarketSim> m_slowSim;

  static std::unique_ptr<marketsim::MarketSim> StartSim(int latencyMs) {
    marketsim::SimOptions options;
    options.dataDir = VARNEL_SIM_DATA_DIR;
    options.latencyMs = latencyMs;
    auto sim = std::make_unique<marketsim::MarketSim>(options);
    return sim->Start() ? std::move(sim) : nullptr;
  }

  // A window whose copy run talks to `sim`, with `offers` in its list.
  std::unique_ptr<test::WindowFixture> Prepare(marketsim::MarketSim& sim, const QStringList& offers) {
    settings::ServiceSettings service;
    service.securityCheckHost = "sec.localhost";
    service.openApiGatewayHost = "127.0.0.1:" + std::to_string(sim.Port());
    auto f = std::make_unique<test::WindowFixture>(listing::ItemPageFetch{}, service);
    f->state.credentials =
        preset::LoadCredentialPool(sim.BaseUrl(), 3, [](const std::string& url) { return net::XmlHttpFetch(url); });
    f->controller->LoadOptions();
    f->controller->SetDefaultOutputPath();
    for (const QString& id : offers)
      f->state.itemList.AppendRow(
          {"宝贝" + id.toStdString(), "1.00", "http://item/" + id.toStdString(), id.toStdString()});
    return f;
  }

 private slots:
  void initTestCase() {
    m_sim = StartSim(0);
    m_slowSim = StartSim(400);
    QVERIFY(m_sim && m_slowSim);
  }
  void cleanupTestCase() {
    test::WindowFixture::ReleaseSharedWeb();
    m_sim->Stop();
    m_slowSim->Stop();
  }
  void cleanup() { CloseCompletionWindows(); }

  void runToTheEnd() {
    // Two offers that copy, one that the marketplace does not know.
    auto f = Prepare(*m_sim, {"520100001", "520400001", "999999999"});
    QVERIFY(f->state.credentials.Size() > 0);
    CollectPage* page = f->window->Collect();
    QSignalSpy triggerClicks(page->CompletionTrigger(), &QPushButton::clicked);
    CheckControls(page, {true, false, false, false});
    page->GenerateButton()->click();
    CheckControls(page, {false, true, true, true});
    // The start shows the total before any worker's progress can arrive.
    QCOMPARE(page->Progress()->maximum(), 3);
    QCOMPARE(page->Progress()->value(), 0);
    QCOMPARE(page->Progress()->format(), QStringLiteral("已完成 0 / 3 个宝贝"));
    QTRY_VERIFY_WITH_TIMEOUT(!f->controller->Copy().IsActive() && page->GenerateButton()->isEnabled(), 120000);
    QTRY_VERIFY(VisibleCompletionWindow());
    CheckControls(page, {true, false, false, false});
    QCOMPARE(VisibleCompletionWindow()->Lines(),
             (QStringList{"复制已经完成：", "下载总数： 3", "成功下载： 2", "下载失败： 1"}));
    // The run opens the window itself; the panel's trigger is not pressed.
    QCOMPARE(triggerClicks.count(), 0);
    // The copied rows left the list; the failed one stays.
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(1));
    QCOMPARE(f->state.itemList.Row(0).offerId, std::string("999999999"));
    QCOMPARE(page->ItemCountLabel()->text(), QStringLiteral("1"));
    QVERIFY(QFile::exists(page->OutputPathBox()->text()));
    QCOMPARE(page->Progress()->maximum(), 3);
    QCOMPARE(page->Progress()->value(), 3);
    QCOMPARE(page->Progress()->format(), QStringLiteral("已完成 3 / 3 个宝贝"));
    const QString log = page->ActivityLog()->toPlainText();
    QVERIFY(log.contains(QStringLiteral("去除空ID宝贝【实际宝贝数量为3  个宝贝】")));
    QVERIFY(log.contains(QStringLiteral("文件写成功！")));
    // A log line is for the person reading it: one worded like the run's own
    // start line moves nothing.
    f->controller->Copy().AppendLog("2015年9月24日  去除空ID宝贝【实际宝贝数量为99  个宝贝】\r\n");
    QCoreApplication::processEvents();
    QCOMPARE(page->Progress()->maximum(), 3);
    QCOMPARE(page->Progress()->format(), QStringLiteral("已完成 3 / 3 个宝贝"));
  }

  void collectShopThenPackage() {
    // The whole road: a "新天猫" shop through the embedded browser, then the package.
    auto f = Prepare(*m_sim, {});
    f->window->ShowSection(Section::Shop);
    CollectPage* page = f->window->Collect();
    page->Address()->setText(QStringLiteral("http://tmall.localhost:%1/").arg(m_sim->Port()));
    QTest::mouseClick(page->AddButton(), Qt::LeftButton);
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(3));
    page->GenerateButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f->controller->Copy().IsActive() && page->GenerateButton()->isEnabled(), 120000);
    QTRY_VERIFY(VisibleCompletionWindow());
    QCOMPARE(VisibleCompletionWindow()->Lines().mid(1), (QStringList{"下载总数： 3", "成功下载： 3", "下载失败： 0"}));
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(0));
    QCOMPARE(page->ItemCountLabel()->text(), QStringLiteral("0"));
    std::string bytes;
    QVERIFY(text::ReadWholeFile(page->OutputPathBox()->text().toStdString(), bytes));
    const QString package = QString::fromStdString(text::GbkToUtf8(bytes));
    for (const char* subject : {"蓝牙耳机 无线运动", "移动电源 10000毫安", "数据线 快充"})
      QVERIFY2(package.contains(QString::fromUtf8(subject)), subject);
    // The picture folder sits beside the package, named after it.
    const QString folder = QString::fromStdString(f->state.outputLocation.directory + f->state.outputLocation.baseName);
    QVERIFY(QDir(folder).exists());
    QVERIFY(!QDir(folder).entryList(QDir::Files).isEmpty());
  }

  void pauseStopAndRunAgain() {
    auto f = Prepare(*m_slowSim, {"520100001", "520100002", "520100003", "520100004", "520100005", "520100006"});
    CollectPage* page = f->window->Collect();
    const QString packagePath = page->OutputPathBox()->text();
    page->GenerateButton()->click();
    page->PauseButton()->click();
    QCOMPARE(page->PauseButton()->text(), QStringLiteral("继续"));
    page->PauseButton()->click();
    QCOMPARE(page->PauseButton()->text(), QStringLiteral("暂停"));
    page->StopButton()->click();
    // "停止" frees only these three; the list stays locked until a run ends.
    CheckControls(page, {true, false, false, true});
    QTRY_VERIFY_WITH_TIMEOUT(!f->controller->Copy().IsActive(), 60000);
    f->controller->Copy().Run()->WaitForWorkers();
    QCoreApplication::processEvents();
    CheckControls(page, {true, false, false, true});
    // Nothing was packaged: no "已完成 n / 6" is left standing.
    QCOMPARE(page->Progress()->format(), QString());
    QCOMPARE(page->Progress()->value(), 0);
    QVERIFY(!VisibleCompletionWindow());
    QVERIFY(!QFile::exists(packagePath));
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(6));
    // A new run works and, at its end, frees everything.
    page->GenerateButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        !f->controller->Copy().IsActive() && page->GenerateButton()->isEnabled() && page->AddButton()->isEnabled(),
        120000);
    CheckControls(page, {true, false, false, false});
    QTRY_VERIFY(VisibleCompletionWindow());
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(0));
  }

  void noRunReplacesAnEarlierPackage() {
    auto f = Prepare(*m_sim, {"520100001"});
    CollectPage* page = f->window->Collect();
    auto waitForTheEnd = [&] {
      return QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); },
                             120000);
    };
    auto contents = [](const QString& path) {
      std::string bytes;
      text::ReadWholeFile(path.toStdString(), bytes);
      return bytes;
    };
    // An earlier package under the default name: the run takes a fresh name,
    // shown in the path box, with a picture folder of its own.
    const QString earlier = page->OutputPathBox()->text();
    QVERIFY(text::WriteFileAtomically(earlier.toStdString(), "earlier"));
    page->GenerateButton()->click();
    const QString fresh = page->OutputPathBox()->text();
    QVERIFY(fresh != earlier);
    QVERIFY(fresh.endsWith(QStringLiteral(".csv")));
    const QString folder = QString::fromStdString(f->state.outputLocation.directory + f->state.outputLocation.baseName);
    QCOMPARE(folder + QStringLiteral(".csv"), fresh);
    QVERIFY(waitForTheEnd());
    QCOMPARE(contents(earlier), std::string("earlier"));
    QVERIFY(QFile::exists(fresh));
    QVERIFY(QDir(folder).exists());
    QVERIFY(f->desktop.questions.isEmpty());

    // A chosen name that exists is asked about first; "否" starts nothing.
    f->state.itemList.AppendRow({"宝贝", "1.00", "http://item/520100001", "520100001"});
    f->desktop.fileAnswers.enqueue(earlier);
    page->ChangeButton()->click();
    QCOMPARE(page->OutputPathBox()->text(), earlier);
    f->desktop.questionAnswer = false;
    page->GenerateButton()->click();
    QCOMPARE(f->desktop.questions.size(), 1);
    QVERIFY(f->desktop.questions[0].first.contains(earlier));
    QVERIFY(!f->controller->Copy().IsActive());
    CheckControls(page, {true, false, false, false});
    QCOMPARE(contents(earlier), std::string("earlier"));
    // "是" replaces it.
    f->desktop.questionAnswer = true;
    page->GenerateButton()->click();
    QCOMPARE(f->desktop.questions.size(), 2);
    QVERIFY(waitForTheEnd());
    QCOMPARE(page->OutputPathBox()->text(), earlier);
    QVERIFY(contents(earlier) != std::string("earlier"));
  }
};

VARNEL_GUI_TEST_MAIN(CopyRunTest)
#include "copy_run.moc"
