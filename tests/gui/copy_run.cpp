// The copy run from the window against market-sim: the enabled states while it
// runs, after "停止" and after its end, pause and continue, the completion
// window and the package file; an output left unfinished by a stopped run,
// asked about when the next run starts and offered at start, and not
// continued from another list; a run without a package leaves no folder.

#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectPage.h"
#include "gui/copy/CompletionWindow.h"
#include "gui/copy/CopyController.h"
#include "gui/options/OptionsPage.h"
#include "GuiTestSupport.h"
#include "PackageText.h"

#include "StartedSim.h"
#include "core/copy/CopyRun.h"
#include "core/copy/RunJournal.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"
#include "market-sim/MarketSim.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <set>

using namespace varnel;
using namespace varnel::gui;
using namespace varnel::support;
using test::CloseCompletionWindows;
using test::VisibleCompletionWindow;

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

// Offers that all copy, more than the five workers take at once, so that a
// run stopped at its first finished item leaves some undone; with their subjects.
const std::vector<std::pair<std::string, std::string>> kEightOffers = {
    {"520100002", "纯棉短袖T恤 男女同款"},
    {"520100003", "加厚羊毛围巾"},
    {"520100004", "牛仔短裤 女 夏"},
    {"520100006", "雪纺衬衫"},
    {"520100007", "针织开衫"},
    {"520200001", "儿童卡通卫衣"},
    {"520200002", "婴儿连体衣 纯棉"},
    {"520200003", "儿童雨靴"},
};

QStringList EightOfferIds() {
  QStringList ids;
  for (const auto& [id, subject] : kEightOffers) ids << QString::fromStdString(id);
  return ids;
}

// The offers the marketplace was asked for since its log was cleared.
std::set<std::string> RequestedOffers(const marketsim::MarketSim& sim) {
  std::set<std::string> ids;
  for (const std::string& request : sim.RequestLog())
    if (request.find("offer.get/") != std::string::npos) {
      const std::size_t at = request.find("offerId=");
      if (at != std::string::npos) ids.insert(request.substr(at + 8, request.find('&', at) - at - 8));
    }
  return ids;
}

QStringList Captions(const std::vector<std::string>& choices) {
  QStringList out;
  for (const std::string& choice : choices) out << QString::fromStdString(choice);
  return out;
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
    return support::StartedSim(options);
  }

  // A window whose copy run talks to `sim`, with `offers` in its list.
  std::unique_ptr<test::WindowFixture> Prepare(marketsim::MarketSim& sim, const QStringList& offers) {
    auto f = test::CopyWindow(sim.BaseUrl(), sim.Port());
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
    m_sim.reset();
    m_slowSim.reset();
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

  void failedItemIsMarkedInTheLog() {
    // One offer that copies, one that the marketplace does not know.
    auto f = Prepare(*m_sim, {"520100001", "999999999"});
    CollectPage* page = f->window->Collect();
    page->GenerateButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f->controller->Copy().IsActive() && page->GenerateButton()->isEnabled(), 120000);
    QTRY_VERIFY(VisibleCompletionWindow());
    // The failed item's line is red and marked; every other line is as
    // plain as before, and the text is the log's own.
    QStringList marked;
    int plain = 0;
    for (QTextBlock block = page->ActivityLog()->document()->begin(); block.isValid(); block = block.next()) {
      const bool red = block.begin() != block.end() &&
                       block.begin().fragment().charFormat().foreground().color() == QColor(0xc6, 0x28, 0x28);
      if (block.userState() == CollectPage::kFailedLine) {
        QVERIFY2(red, qPrintable(block.text()));
        marked << block.text();
      } else {
        QVERIFY2(!red, qPrintable(block.text()));
        ++plain;
      }
    }
    QCOMPARE(marked.size(), 1);
    QVERIFY2(marked[0].contains(QStringLiteral(" 第：2/2 个宝贝 下载完成！")), qPrintable(marked[0]));
    QVERIFY(plain > 10);
    QVERIFY(page->ActivityLog()->toPlainText().contains(marked[0] + QStringLiteral("\n")));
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
    // At once: pause and stop go, and what cannot disturb the leaving workers
    // comes back; the log and the bar say the run stopped.
    QVERIFY(!page->PauseButton()->isEnabled());
    QVERIFY(!page->StopButton()->isEnabled());
    QVERIFY(page->AddButton()->isEnabled());
    QVERIFY(page->ChangeButton()->isEnabled());
    QVERIFY(page->Progress()->format().startsWith(QStringLiteral("复制已停止：已完成 ")));
    QVERIFY(page->Progress()->format().endsWith(QStringLiteral(" / 6 个宝贝")));
    QVERIFY2(page->ActivityLog()->toPlainText().contains(QStringLiteral("复制已停止：共 6 个宝贝，成功： ")),
             qPrintable(page->ActivityLog()->toPlainText()));
    // Once the workers have left, every control is idle again.
    QTRY_VERIFY_WITH_TIMEOUT(page->GenerateButton()->isEnabled() && page->ItemList()->isEnabled(), 60000);
    CheckControls(page, {true, false, false, false});
    QVERIFY(!f->controller->Copy().IsActive());
    f->controller->Copy().Run()->WaitForWorkers();
    QCoreApplication::processEvents();
    CheckControls(page, {true, false, false, false});
    QVERIFY(page->Progress()->format().startsWith(QStringLiteral("复制已停止")));
    QVERIFY(!VisibleCompletionWindow());
    QVERIFY(!QFile::exists(packagePath));
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(6));
    // A new run works and, at its end, frees everything; the stopped run's
    // journal is asked about first.
    f->choices.answers.push_back("继续复制");
    page->GenerateButton()->click();
    QCOMPARE(f->choices.asked.size(), std::size_t(1));
    QTRY_VERIFY_WITH_TIMEOUT(
        !f->controller->Copy().IsActive() && page->GenerateButton()->isEnabled() && page->AddButton()->isEnabled(),
        120000);
    CheckControls(page, {true, false, false, false});
    QTRY_VERIFY(VisibleCompletionWindow());
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(0));
  }

  // Starts a run and stops it once an item has finished: the offer IDs its
  // journal keeps.
  static std::set<std::string> StopAfterTheFirstItem(test::WindowFixture& f) {
    CollectPage* page = f.window->Collect();
    const std::string journal = copy::JournalPath(page->OutputPathBox()->text().toStdString());
    page->GenerateButton()->click();
    if (!QTest::qWaitFor([&] { return page->Progress()->value() >= 1; }, 60000)) return {};
    page->StopButton()->click();
    if (!QTest::qWaitFor([&] { return !f.controller->Copy().IsActive(); }, 60000)) return {};
    // The stopped run's workers release the journal as the last of them ends,
    // and then give the controls back.
    f.controller->Copy().Run()->WaitForWorkers();
    if (!QTest::qWaitFor([&] { return page->GenerateButton()->isEnabled(); }, 10000)) return {};
    std::set<std::string> ids;
    for (const ports::ItemRow& row : copy::ScanJournal(journal).finished) ids.insert(row.offerId);
    return ids;
  }

  // After a run to the end: the package holds each of the eight items once,
  // the journal is gone and the list is empty.
  static void CheckCompletePackage(test::WindowFixture& f, const QString& packagePath) {
    const std::string package = text::GbkToUtf8(ReadBytes(packagePath.toStdString()));
    QCOMPARE(CountOf(package, "\r\n"), std::size_t(3 + 8));  // the header's three lines and a row per item
    for (const auto& [id, subject] : kEightOffers) QVERIFY2(package.find(subject) != std::string::npos, id.c_str());
    QVERIFY(!QFile::exists(packagePath + QStringLiteral(".part")));
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(0));
  }

  void unfinishedRunIsAskedAbout_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("optionsChanged");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("fetched");  // "missing", "all" or "none"
    const QStringList three{"继续复制", "重新开始", "取消"};
    QTest::newRow("continue") << QStringLiteral("继续复制") << false << three << QStringLiteral("missing");
    QTest::newRow("start afresh") << QStringLiteral("重新开始") << false << three << QStringLiteral("all");
    QTest::newRow("cancel") << QStringLiteral("取消") << false << three << QStringLiteral("none");
    // "下载描述图片" shapes every row: the journal cannot be continued.
    QTest::newRow("options changed") << QStringLiteral("继续复制") << true << QStringList{"重新开始", "取消"}
                                     << QStringLiteral("none");
  }

  void unfinishedRunIsAskedAbout() {
    QFETCH(QString, answer);
    QFETCH(bool, optionsChanged);
    QFETCH(QStringList, offered);
    QFETCH(QString, fetched);
    auto f = Prepare(*m_slowSim, EightOfferIds());
    CollectPage* page = f->window->Collect();
    const QString packagePath = page->OutputPathBox()->text();
    const std::string journal = copy::JournalPath(packagePath.toStdString());
    const std::set<std::string> journalled = StopAfterTheFirstItem(*f);
    QVERIFY(!journalled.empty());
    QVERIFY(journalled.size() < kEightOffers.size());
    QVERIFY(f->choices.asked.empty());  // the first run had nothing to ask about
    if (optionsChanged) f->window->Options()->DownloadBox()->click();
    const std::string journalBefore = ReadBytes(journal);

    m_slowSim->ClearRequestLog();
    // The unsaved change is asked about first; the run uses it.
    if (optionsChanged) f->choices.answers.push_back("保存并复制");
    f->choices.answers.push_back(answer.toStdString());
    page->GenerateButton()->click();
    QCOMPARE(f->choices.asked.size(), std::size_t(optionsChanged ? 2 : 1));
    const ports::ChoiceRequest& asked = f->choices.asked.back();
    const QString question = QString::fromStdString(asked.text);
    QCOMPARE(Captions(asked.choices), offered);
    QCOMPARE(asked.choices[asked.cancelChoice], std::string("取消"));
    QVERIFY2(question.contains(packagePath), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("已完成 %1 个宝贝").arg(journalled.size())), qPrintable(question));
    if (optionsChanged)
      QVERIFY2(question.contains(QStringLiteral("下载描述图片：未完成的采集为“否”，现在为“是”")), qPrintable(question));

    if (fetched == QLatin1String("none")) {
      // Nothing runs and nothing changes.
      QVERIFY(!f->controller->Copy().IsActive());
      QVERIFY(page->GenerateButton()->isEnabled());
      QVERIFY(!page->StopButton()->isEnabled());
      QVERIFY(RequestedOffers(*m_slowSim).empty());
      QCOMPARE(ReadBytes(journal), journalBefore);
      QVERIFY(!QFile::exists(packagePath));
      QCOMPARE(f->state.itemList.RowCount(), kEightOffers.size());
      return;
    }
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    QTRY_VERIFY(VisibleCompletionWindow());
    QCOMPARE(VisibleCompletionWindow()->Lines().mid(1), (QStringList{"下载总数： 8", "成功下载： 8", "下载失败： 0"}));
    std::set<std::string> expected;
    for (const auto& [id, subject] : kEightOffers)
      if (fetched == QLatin1String("all") || !journalled.count(id)) expected.insert(id);
    QCOMPARE(RequestedOffers(*m_slowSim), expected);
    CheckCompletePackage(*f, packagePath);
    QCOMPARE(page->ActivityLog()->toPlainText().contains(QStringLiteral("继续上次未完成的复制")),
             fetched == QLatin1String("missing"));
  }

  // The window's list is no file: a journal whose runs were never given a
  // row of the list belongs to another list and is not continued, so its
  // items go into no package of that list. The question says why and offers
  // only a fresh start; a list that lost rows since is still the journal's.
  void journalOfAnotherListIsNotContinued_data() {
    QTest::addColumn<QStringList>("list");  // the list of the second run
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("foreign");  // its rows the journal was never given
    const QStringList other{"520100001", "520400001"};
    QTest::newRow("another list, cancelled") << other << QStringLiteral("取消") << 2;
    QTest::newRow("another list, started afresh") << other << QStringLiteral("重新开始") << 2;
    QTest::newRow("the list and a row more")
        << EightOfferIds() + QStringList{"520100001"} << QStringLiteral("取消") << 1;
    QTest::newRow("the list less a row") << EightOfferIds().mid(1) << QStringLiteral("取消") << 0;
  }

  void journalOfAnotherListIsNotContinued() {
    QFETCH(QStringList, list);
    QFETCH(QString, answer);
    QFETCH(int, foreign);
    auto f = Prepare(*m_slowSim, EightOfferIds());
    CollectPage* page = f->window->Collect();
    const QString packagePath = page->OutputPathBox()->text();
    const std::string journal = copy::JournalPath(packagePath.toStdString());
    QVERIFY(!StopAfterTheFirstItem(*f).empty());
    const std::string journalBefore = ReadBytes(journal);
    f->state.itemList.ClearList();
    for (const QString& id : list)
      f->state.itemList.AppendRow(
          {"宝贝" + id.toStdString(), "1.00", "http://item/" + id.toStdString(), id.toStdString()});

    m_slowSim->ClearRequestLog();
    f->choices.answers.push_back(answer.toStdString());
    page->GenerateButton()->click();
    QCOMPARE(f->choices.asked.size(), std::size_t(1));
    const ports::ChoiceRequest& asked = f->choices.asked.back();
    const QString question = QString::fromStdString(asked.text);
    if (foreign == 0) {
      QCOMPARE(Captions(asked.choices), (QStringList{"继续复制", "重新开始", "取消"}));
    } else {
      QCOMPARE(Captions(asked.choices), (QStringList{"重新开始", "取消"}));
      QVERIFY2(question.contains(
                   QStringLiteral("不能继续复制：列表：现在的列表有 %1 个宝贝不在未完成的采集中（如 520100001）")
                       .arg(foreign)),
               qPrintable(question));
    }
    if (answer == QStringLiteral("取消")) {
      QVERIFY(!f->controller->Copy().IsActive());
      QVERIFY(RequestedOffers(*m_slowSim).empty());
      QCOMPARE(ReadBytes(journal), journalBefore);
      QCOMPARE(f->state.itemList.RowCount(), std::size_t(list.size()));
      return;
    }
    // Afresh: the other list alone goes into the package.
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    QTRY_VERIFY(VisibleCompletionWindow());
    QCOMPARE(VisibleCompletionWindow()->Lines().mid(1), (QStringList{"下载总数： 2", "成功下载： 2", "下载失败： 0"}));
    QCOMPARE(RequestedOffers(*m_slowSim), (std::set<std::string>{"520100001", "520400001"}));
    const std::string package = text::GbkToUtf8(ReadBytes(packagePath.toStdString()));
    QCOMPARE(CountOf(package, "\r\n"), std::size_t(3 + 2));
    QVERIFY(!QFile::exists(QString::fromStdString(journal)));
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(0));
  }

  // A run that copies nothing writes no package and gives the default name
  // back: the picture folder it claimed goes while it is empty, and the next
  // run writes its package under the same name.
  void runWithoutPackageLeavesNoEmptyFolder() {
    auto f = Prepare(*m_sim, {"999999999"});
    CollectPage* page = f->window->Collect();
    const QString path = page->OutputPathBox()->text();
    const QString folder = path.left(path.size() - 4);
    page->GenerateButton()->click();
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    QTRY_VERIFY(VisibleCompletionWindow());
    QCOMPARE(VisibleCompletionWindow()->Lines().mid(1), (QStringList{"下载总数： 1", "成功下载： 0", "下载失败： 1"}));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFileInfo::exists(folder));
    CloseCompletionWindows();

    f->state.itemList.AppendRow({"宝贝520100001", "1.00", "http://item/520100001", "520100001"});
    page->GenerateButton()->click();
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    QCOMPARE(page->OutputPathBox()->text(), path);
    QVERIFY(QFile::exists(path));
    QVERIFY(QFileInfo(folder).isDir());
  }

  void startupOffersAnUnfinishedRun_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("yes") << QStringLiteral("是");
    QTest::newRow("no") << QStringLiteral("否");
  }

  void startupOffersAnUnfinishedRun() {
    QFETCH(QString, answer);
    auto f = Prepare(*m_slowSim, EightOfferIds());
    CollectPage* page = f->window->Collect();
    const QString stopped = page->OutputPathBox()->text();
    const std::set<std::string> journalled = StopAfterTheFirstItem(*f);
    QVERIFY(!journalled.empty());
    // As the next start does: a fresh default path, then the mention.
    f->controller->SetDefaultOutputPath();
    const QString fresh = page->OutputPathBox()->text();
    QVERIFY(fresh != stopped);
    f->choices.answers.push_back(answer.toStdString());
    f->controller->OfferUnfinishedRun();
    QCOMPARE(f->choices.asked.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(f->choices.asked[0].text).contains(stopped));
    QCOMPARE(Captions(f->choices.asked[0].choices), (QStringList{"是", "否"}));
    QVERIFY(page->ActivityLog()->toPlainText().contains(QStringLiteral("发现未完成的复制：") + stopped));
    if (answer == QStringLiteral("否")) {
      QCOMPARE(page->OutputPathBox()->text(), fresh);
      return;
    }
    QCOMPARE(page->OutputPathBox()->text(), stopped);
    // The picture folder follows the path, so the run continues the journal.
    QCOMPARE(QString::fromStdString(f->state.outputLocation.directory + f->state.outputLocation.baseName) +
                 QStringLiteral(".csv"),
             stopped);
    m_slowSim->ClearRequestLog();
    f->choices.answers.push_back("继续复制");
    page->GenerateButton()->click();
    QCOMPARE(f->choices.asked.size(), std::size_t(2));
    QCOMPARE(f->choices.asked[1].choices.size(), std::size_t(3));
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    std::set<std::string> missing;
    for (const auto& [id, subject] : kEightOffers)
      if (!journalled.count(id)) missing.insert(id);
    QCOMPARE(RequestedOffers(*m_slowSim), missing);
    CheckCompletePackage(*f, stopped);
  }

  void typedPathTakesThePicturesAndContinuesAfterARestart() {
    auto f = Prepare(*m_slowSim, EightOfferIds());
    CollectPage* page = f->window->Collect();
    const QString typed = f->runDir.path() + QStringLiteral("/typed.csv");
    const QString folder = f->runDir.path() + QStringLiteral("/typed");
    page->OutputPathBox()->selectAll();
    QTest::keyClicks(page->OutputPathBox(), typed);
    QCOMPARE(page->OutputPathBox()->text(), typed);
    const std::set<std::string> journalled = StopAfterTheFirstItem(*f);
    QVERIFY(!journalled.empty());
    // The pictures went beside the typed package, and the journal says so.
    QVERIFY(QDir(folder).exists());
    QCOMPARE(copy::ScanJournal(copy::JournalPath(typed.toStdString())).head.shape.pictureFolder,
             folder.toStdString());

    // As the next start does: an empty list, a fresh default path, the offer.
    f->state.itemList.ClearList();
    f->controller->SetDefaultOutputPath();
    f->choices.answers = {"是", "继续复制"};
    f->controller->OfferUnfinishedRun();
    QCOMPARE(page->OutputPathBox()->text(), typed);
    m_slowSim->ClearRequestLog();
    page->GenerateButton()->click();
    // The rows still to copy come back into the list, and the run continues.
    QCOMPARE(f->choices.asked.size(), std::size_t(2));
    QCOMPARE(Captions(f->choices.asked[1].choices), (QStringList{"继续复制", "取消"}));
    QVERIFY(QString::fromStdString(f->choices.asked[1].text)
                .contains(QStringLiteral("还有 %1 个宝贝没有复制").arg(kEightOffers.size() - journalled.size())));
    QVERIFY(page->ActivityLog()->toPlainText().contains(
        QStringLiteral("已从断点文件放回 %1 个未完成的宝贝").arg(kEightOffers.size() - journalled.size())));
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    std::set<std::string> missing;
    for (const auto& [id, subject] : kEightOffers)
      if (!journalled.count(id)) missing.insert(id);
    QCOMPARE(RequestedOffers(*m_slowSim), missing);
    CheckCompletePackage(*f, typed);
    QVERIFY(f->desktop.messages.isEmpty());
  }

  void emptyListSaysThereIsNothingToCopy() {
    auto f = Prepare(*m_sim, {});
    CollectPage* page = f->window->Collect();
    page->GenerateButton()->click();
    QCOMPARE(f->desktop.messages.size(), 1);
    QCOMPARE(f->desktop.messages[0].first, QStringLiteral("列表中没有宝贝，没有可以复制的内容。"));
    QVERIFY(!f->controller->Copy().IsActive());
    CheckControls(page, {true, false, false, false});
    // A typed path without a file name is refused before anything runs.
    f->state.itemList.AppendRow({"宝贝", "1.00", "http://item/520100001", "520100001"});
    page->OutputPathBox()->setText(f->runDir.path() + QStringLiteral("/noname"));
    page->GenerateButton()->click();
    QCOMPARE(f->desktop.messages.size(), 2);
    QCOMPARE(f->desktop.messages[1].first, QStringLiteral("请检查保存的文件名是否正确！"));
    QVERIFY(!f->controller->Copy().IsActive());
  }

  void unsavedOptionsAreAskedAbout_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("business");  // the package the run writes
    QTest::newRow("save and copy") << QStringLiteral("保存并复制") << true;
    QTest::newRow("copy with the saved") << QStringLiteral("用已保存的设置复制") << false;
    QTest::newRow("cancel") << QStringLiteral("取消") << false;
  }

  void unsavedOptionsAreAskedAbout() {
    QFETCH(QString, answer);
    QFETCH(bool, business);
    auto f = Prepare(*m_sim, {"520100001"});
    CollectPage* page = f->window->Collect();
    OptionsPage* options = f->window->Options();
    options->BusinessPackageButton()->click();
    options->KeepLinksButton()->click();
    f->choices.answers.push_back(answer.toStdString());
    page->GenerateButton()->click();
    QCOMPARE(f->choices.asked.size(), std::size_t(1));
    const QString question = QString::fromStdString(f->choices.asked[0].text);
    QCOMPARE(Captions(f->choices.asked[0].choices), (QStringList{"保存并复制", "用已保存的设置复制", "取消"}));
    QVERIFY2(question.contains(QStringLiteral("生成选项：生成阿里巴巴商机助理数据包（已保存：生成淘宝助理5.X数据）")),
             qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("去除超链选项：不处理描述中的超链接（已保存：自动去除描述中超链接）")),
             qPrintable(question));
    QVERIFY(!question.contains(QStringLiteral("下载描述图片")));
    if (answer == QStringLiteral("取消")) {
      QVERIFY(!f->controller->Copy().IsActive());
      QVERIFY(options->BusinessPackageButton()->isChecked());  // the page keeps the changes
      QVERIFY(!QFile::exists(page->OutputPathBox()->text()));
      return;
    }
    // The page shows what the run used, and so does the log.
    QCOMPARE(options->BusinessPackageButton()->isChecked(), business);
    QCOMPARE(options->KeepLinksButton()->isChecked(), business);
    const QString used = business ? QStringLiteral("复制设置：生成阿里巴巴商机助理数据包，下载描述图片：否，不处理描述中的超链接")
                                  : QStringLiteral("复制设置：生成淘宝助理5.X数据，下载描述图片：否，自动去除描述中超链接");
    QVERIFY2(page->ActivityLog()->toPlainText().contains(used), qPrintable(page->ActivityLog()->toPlainText()));
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    const std::string package = ReadBytes(page->OutputPathBox()->text().toStdString());
    QVERIFY(package.size() > 2);
    // The Business Assistant package is UTF-16 with its byte-order mark.
    QCOMPARE(package.substr(0, 2) == std::string("\xFF\xFE"), business);
    // Nothing is left to ask about: the next run asks nothing.
    f->state.itemList.AppendRow({"宝贝", "1.00", "http://item/520100001", "520100001"});
    page->GenerateButton()->click();
    QCOMPARE(f->choices.asked.size(), std::size_t(1));
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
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

  // The default name that another program claimed in the same second (its
  // picture folder made, its package not yet written) is left to it: the
  // window's run takes a fresh name.
  void defaultNameClaimedElsewhereIsLeftAlone() {
    auto f = Prepare(*m_sim, {"520100001"});
    CollectPage* page = f->window->Collect();
    const QString claimed = page->OutputPathBox()->text();
    const QString claimedFolder = claimed.left(claimed.size() - 4);
    QVERIFY(QDir().mkpath(claimedFolder));
    page->GenerateButton()->click();
    const QString fresh = page->OutputPathBox()->text();
    QVERIFY(fresh != claimed);
    QVERIFY(QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); },
                            120000));
    QVERIFY(QFile::exists(fresh));
    QVERIFY(!QFile::exists(claimed));
    QVERIFY(QDir(claimedFolder).isEmpty());
  }
};

VARNEL_GUI_TEST_MAIN(CopyRunTest)
#include "copy_run.moc"
