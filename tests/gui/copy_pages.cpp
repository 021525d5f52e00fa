// A copy run that reads its offers from the item pages, chosen as a user
// does: "商品页面" on the 配置 page, saved, then "生成数据包".

#include "gui/collect/CollectPage.h"
#include "gui/copy/CompletionWindow.h"
#include "gui/copy/CopyController.h"
#include "gui/options/OptionsPage.h"
#include "GuiTestSupport.h"
#include "PackageText.h"

#include "StartedSim.h"
#include "core/settings/CopyOptions.h"
#include "core/text/Gbk.h"
#include "market-sim/MarketSim.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace varnel;
using namespace varnel::gui;
using namespace varnel::support;
using test::CloseCompletionWindows;
using test::VisibleCompletionWindow;
namespace fs = std::filesystem;

// Drives one copy run through the window's own controls and checks it end to end: the options
// file, the package text, the picture files and which marketplace requests were made.
class CopyPagesTest : public QObject {
  Q_OBJECT

  // The sample data set; its item pages on today.localhost.
  std::unique_ptr<marketsim::MarketSim> m_sim;

 private slots:
  void initTestCase() {
    std::string why;
    m_sim = support::StartedSim({}, &why);
    QVERIFY2(m_sim, why.c_str());
  }
  void cleanupTestCase() {
    test::WindowFixture::ReleaseSharedWeb();
    m_sim.reset();
  }
  // Closes any completion window a test left open, so the next test's check finds only a window
  // its own run opened.
  void cleanup() { CloseCompletionWindows(); }

  void runWithItemPagesChosenOnTheOptionsPage() {
    auto f = test::CopyWindow(m_sim->BaseUrl(), m_sim->Port());
    // Item pages are read from the simulator's today.localhost host on its port.
    f->state.service.marketDetailHost = "today.localhost:" + std::to_string(m_sim->Port());
    // Each row's address lies under the reserved .invalid domain, so the two page requests counted
    // below are not fetched from these addresses.
    for (const std::string id : {"520100002", "520100001"})
      f->state.itemList.AppendRow({"item " + id, "1.00", "http://shop.invalid/" + id, id});

    OptionsPage* options = f->window->Options();
    // The source starts on the open interface; saving after the switch must write
    // OfferSource::Page, checked by loading the options file back.
    QCOMPARE(options->SourceList()->currentText(), QStringLiteral("开放接口"));
    options->SourceList()->setCurrentIndex(options->SourceList()->findText(QStringLiteral("商品页面")));
    options->TaobaoPackageButton()->click();
    options->SaveButton()->click();
    QCOMPARE(f->desktop.messages.last().first, QStringLiteral("已经保存！"));
    QCOMPARE(settings::LoadOptions(settings::OptionsFilePath(f->runDir.path().toStdString())).source,
             settings::OfferSource::Page);

    QDir(f->runDir.path()).mkpath(QStringLiteral("out"));
    const QString packagePath = f->runDir.path() + QStringLiteral("/out/pkg.csv");
    // The desktop fixture hands this queued path to the change button's file prompt, so the output
    // box takes it.
    f->desktop.fileAnswers.enqueue(packagePath);
    f->window->Collect()->ChangeButton()->click();
    QCOMPARE(f->window->Collect()->OutputPathBox()->text(), packagePath);

    // Only this run's requests stay in the log for the counts at the end.
    m_sim->ClearRequestLog();
    CollectPage* page = f->window->Collect();
    page->GenerateButton()->click();
    QVERIFY(
        QTest::qWaitFor([&] { return !f->controller->Copy().IsActive() && page->AddButton()->isEnabled(); }, 120000));
    QVERIFY(QTest::qWaitFor([] { return VisibleCompletionWindow() != nullptr; }, 5000));
    QCOMPARE(VisibleCompletionWindow()->Lines(),
             (QStringList{QStringLiteral("复制已经完成："), QStringLiteral("下载总数： 2"),
                          QStringLiteral("成功下载： 2"), QStringLiteral("下载失败： 0")}));
    // Both rows copied, so both left the list.
    QCOMPARE(f->state.itemList.RowCount(), std::size_t(0));

    // The package is written in GBK; converting it lets the UTF-8 subjects here match.
    const std::string package = text::GbkToUtf8(ReadBytes(packagePath.toStdString()));
    QVERIFY2(package.find("\"纯棉短袖T恤 男女同款\",") != std::string::npos, package.c_str());
    QVERIFY(package.find("\"2015秋季新款韩版修身连衣裙 A B C \",") != std::string::npos);
    int gallery = 0;
    // chopped(4) drops ".csv", naming the picture folder beside the package; the two items must
    // leave four non-empty .tbi files there.
    for (const auto& entry : fs::directory_iterator(packagePath.chopped(4).toStdString()))
      if (entry.path().extension() == ".tbi" && fs::file_size(entry.path()) > 0) ++gallery;
    QCOMPARE(gallery, 4);
    // Every offer came from its page and its description script; the
    // gateway was never asked.
    int pages = 0, scripts = 0;
    // Any request naming offer.get fails the test at once, with that request as the message.
    for (const std::string& request : m_sim->RequestLog()) {
      QVERIFY2(request.find("offer.get") == std::string::npos, request.c_str());
      if (request.find("/offer/5201") != std::string::npos) ++pages;
      if (request.find("/today/desc/") != std::string::npos) ++scripts;
    }
    QCOMPARE(pages, 2);
    QCOMPARE(scripts, 2);
  }
};

VARNEL_GUI_TEST_MAIN(CopyPagesTest)
#include "copy_pages.moc"
