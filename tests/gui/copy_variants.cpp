// The package variants of the copy run, driven through the window as a user
// does: rows in the list, the options clicked on the 配置 page and saved, the
// package chosen with "更改", then "生成数据包". The window sets the run's
// options, path and rows its own way, so each variant is checked here by what
// the user finds: the completion window, the package bytes, the picture
// folder, the activity log and the list.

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
#include "core/text/TextRoutines.h"
#include "market-sim/MarketSim.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

using namespace varnel;
using namespace varnel::gui;
using namespace varnel::support;
using test::CloseCompletionWindows;
using test::VisibleCompletionWindow;
namespace fs = std::filesystem;

namespace {

const fs::path kCopyData = fs::path(VARNEL_TEST_DATA_DIR) / "copy";

QStringList OffersInList(const test::WindowFixture& f) {
  QStringList ids;
  for (std::size_t i = 0; i < f.state.itemList.RowCount(); ++i)
    ids << QString::fromStdString(f.state.itemList.Row(i).offerId);
  return ids;
}

// What the user sets on the 配置 page before "保存配置".
struct PageChoices {
  bool download = false;
  int fallIndex = 2;  // 保持不变, 删除图片, 重新下载 仍失败删除
  int links = 1;      // 1 keep, 2 remove the tags, 3 replace the targets
  QString replacement;
  bool business = false;
};

// A file-size limit on this process while a run goes, as a full disk: a
// write past it fails (SIGXFSZ ignored) instead of ending the process. Only
// the soft limit moves, so it can be put back without privileges.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    m_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_before;
    limit.rlim_cur = bytes;
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    ::signal(SIGXFSZ, m_handler);
  }
  bool IsSet() const { return m_set; }

 private:
  rlimit m_before{};
  sighandler_t m_handler = SIG_DFL;
  bool m_set = false;
};

constexpr rlim_t kFileSizeLimit = 128 * 1024;

}  // namespace

class CopyVariantsTest : public QObject {
  Q_OBJECT

  // Serves tests/data/copy/sim, the data of the command line's copy tests.
  std::unique_ptr<marketsim::MarketSim> m_sim;
  // Serves a data set made here: pictures too big to write, a long subject.
  QTemporaryDir m_faultData;
  std::unique_ptr<marketsim::MarketSim> m_faultSim;

  // The data set of the fault cases, in market-sim's own form.
  bool WriteFaultData() {
    const fs::path dir = m_faultData.path().toStdString();
    fs::create_directories(dir / "details");
    std::string market = "[credential]\nappkey = 7654321\nappsecret = a1b2c3d4e5\n\n";
    auto add = [&](const std::string& id, const std::string& subject, const std::vector<std::string>& images,
                   const std::string& details) {
      market += "[offer " + id + "]\nsubject = " + subject + "\nprice = 9\nretail = 19.9\namount = 10\nweight = 0.2\n";
      for (const std::string& image : images) market += "image = " + image + "\n";
      market += "details = " + id + ".html\n\n";
      std::ofstream(dir / "details" / (id + ".html"), std::ios::binary) << details;
    };
    auto small = [](const std::string& id) {
      return "<p>纯棉 " + id + "<img src=\"{base}/img/d" + id + ".jpg\"><a href=\"http://shop.invalid/" + id +
             "\">店铺</a></p>";
    };
    // A picture of 512 KiB: its file is cut off at the limit.
    auto big = [](const std::string& name) { return "{base}/fault/picture/late/" + name + ".jpg?kb=512"; };
    add("801", "宝贝 801", {"{base}/img/g801.jpg"}, small("801"));
    add("802", "宝贝 802", {"{base}/img/g802.jpg"},
        "<p>大图<img src=\"" + big("d802") + "\"><img src=\"{base}/img/d802b.png\"></p>");
    add("803", "宝贝 803", {"{base}/img/g803a.jpg", big("g803")}, small("803"));
    add("804", "宝贝 804", {"{base}/img/g804.jpg"}, small("804"));
    add("811", LongSubject(), {"{base}/img/g811.jpg"},
        "<p><img src=\"{base}/img/d811a.jpg\"><img src=\"{base}/img/d811b.gif\"></p>");
    std::ofstream(dir / "market.ini", std::ios::binary) << market;
    return fs::exists(dir / "market.ini");
  }

  // 300 bytes of Chinese characters with a "€" (no GBK form) at both ends:
  // every character takes three bytes, so a cut at 200 falls inside one.
  static std::string LongSubject() {
    std::string subject = "€";
    const std::string words[] = {"连", "衣", "裙"};
    for (std::size_t i = 0; subject.size() < 297; ++i) subject += words[i % 3];
    return subject + "€";
  }

  // A window whose copy run talks to `sim`, with `offers` in its list.
  static std::unique_ptr<test::WindowFixture> Prepare(marketsim::MarketSim& sim, const QStringList& offers,
                                                      int requestTimeLimit = 90) {
    auto f = test::CopyWindow(sim.BaseUrl(), sim.Port(), requestTimeLimit);
    for (const QString& id : offers)
      f->state.itemList.AppendRow(
          {"item " + id.toStdString(), "1.00", "http://shop.invalid/" + id.toStdString(), id.toStdString()});
    return f;
  }

  // Clicks the 配置 page's controls into `choices` and saves them.
  static bool SetOptions(test::WindowFixture& f, const PageChoices& choices) {
    OptionsPage* page = f.window->Options();
    if (page->DownloadBox()->isChecked() != choices.download) page->DownloadBox()->click();
    page->FallList()->setCurrentIndex(choices.fallIndex);
    QRadioButton* links[] = {page->KeepLinksButton(), page->RemoveLinksButton(), page->ReplaceLinksButton()};
    links[choices.links - 1]->click();
    page->ReplacementBox()->setText(choices.replacement);
    (choices.business ? page->BusinessPackageButton() : page->TaobaoPackageButton())->click();
    const int before = f.desktop.messages.size();
    page->SaveButton()->click();
    return f.desktop.messages.size() == before + 1 && f.desktop.messages.last().first == QStringLiteral("已经保存！");
  }

  // Chooses <run dir>/out/pkg.csv with "更改" and the file dialog.
  static QString ChoosePackage(test::WindowFixture& f) {
    QDir(f.runDir.path()).mkpath(QStringLiteral("out"));
    const QString path = f.runDir.path() + QStringLiteral("/out/pkg.csv");
    f.desktop.fileAnswers.enqueue(path);
    f.window->Collect()->ChangeButton()->click();
    return f.window->Collect()->OutputPathBox()->text() == path ? path : QString();
  }

  // Presses "生成数据包" and waits for the run's end and its completion window.
  static bool RunToTheEnd(test::WindowFixture& f) {
    CollectPage* page = f.window->Collect();
    page->GenerateButton()->click();
    return QTest::qWaitFor([&] { return !f.controller->Copy().IsActive() && page->AddButton()->isEnabled(); },
                           120000) &&
           QTest::qWaitFor([] { return VisibleCompletionWindow() != nullptr; }, 5000);
  }

  static std::string Log(test::WindowFixture& f) {
    return f.window->Collect()->ActivityLog()->toPlainText().toStdString();
  }

  static QStringList Totals(int total, int copied, int failed) {
    return {QStringLiteral("复制已经完成："), QStringLiteral("下载总数： %1").arg(total),
            QStringLiteral("成功下载： %1").arg(copied), QStringLiteral("下载失败： %1").arg(failed)};
  }

  // Offers 789 and 999 with pictures downloaded, fall 2 and the links
  // replaced: what the command line's test of the same run checks.
  void CheckPicturesLinksAndAFailingOffer(const QString& packagePath) {
    const std::string package = text::GbkToUtf8(ReadBytes(packagePath.toStdString()));
    const std::string pictureFolder = packagePath.chopped(4).toStdString();
    const std::string host = "127.0.0.1:" + std::to_string(m_sim->Port());
    const std::string itemFolder = pictureFolder + "/图片测试宝贝/";
    // https with _.webp: fetched over http, saved with its sniffed type, linked.
    const std::string webp = itemFolder + text::Md5Text16(host + "/img/w1.png") + ".png";
    QVERIFY2(fs::exists(webp), webp.c_str());
    QVERIFY(package.find("<IMG src=\"\"file://" + webp + "\"\">") != std::string::npos);
    // The Chinese address was found only percent-encoded in GBK.
    const std::string chinese = text::Md5Text16(host + "/img/中文/图片.jpg");
    bool chineseSaved = false;
    for (const auto& entry : fs::directory_iterator(itemFolder))
      if (entry.path().filename().string().rfind(chinese, 0) == 0 && fs::file_size(entry.path()) > 0)
        chineseSaved = true;
    QVERIFY(chineseSaved);
    // The empty picture is gone from the package.
    QVERIFY(package.find("empty.jpg") == std::string::npos);
    // The background picture of the second pass.
    QVERIFY(fs::exists(itemFolder + text::Md5Text16(host + "/img/bg.gif") + ".gif"));
    // Every link target replaced, literally.
    QVERIFY(package.find("<a href=\"\"http://my.shop/$1\"\">一</a>") != std::string::npos);
    // Two gallery pictures directly in the picture folder.
    int gallery = 0;
    for (const auto& entry : fs::directory_iterator(pictureFolder))
      if (entry.path().extension() == ".tbi") ++gallery;
    QCOMPARE(gallery, 2);
    QCOMPARE(MissingLocalPictures(package), std::vector<std::string>());
    // The package holds exactly the one copied row.
    QCOMPARE(CountOf(package, "\r\n"), std::size_t(4));

    // The failing offer: credentials 1, 2, 3, 1, three retries, one give-up.
    QStringList keys;
    for (const std::string& request : m_sim->RequestLog())
      if (request.find("offerId=999") != std::string::npos)
        keys << QString::fromStdString(text::SliceBetween(request, "offer.get/", "?"));
    QCOMPARE(keys, (QStringList{"7654321", "2468013", "1357924", "7654321"}));
  }

 private slots:
  void initTestCase() {
    m_sim = support::StartedSimOn((kCopyData / "sim").string());
    QVERIFY(m_sim);
    QVERIFY(m_faultData.isValid());
    QVERIFY(WriteFaultData());
    m_faultSim = support::StartedSimOn(m_faultData.path().toStdString());
    QVERIFY(m_faultSim);
  }
  void cleanupTestCase() {
    test::WindowFixture::ReleaseSharedWeb();
    m_sim.reset();
    m_faultSim.reset();
  }
  void init() { m_sim->ClearRequestLog(); }
  void cleanup() { CloseCompletionWindows(); }

  void packageVariants_data() {
    QTest::addColumn<QStringList>("offers");
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("fallIndex");
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("business");
    QTest::addColumn<QString>("example");        // the package byte for byte; empty: the picture checks
    QTest::addColumn<QStringList>("logCounts");  // "count|text": lines of the log
    QTest::addColumn<QStringList>("totals");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("Taobao row") << QStringList{"123"} << false << 2 << 1 << QString() << false
                                << QStringLiteral("taobao-example.csv") << QStringList{"1| 文件写成功！"}
                                << Totals(1, 1, 0) << QStringList();
    QTest::newRow("Business Assistant row")
        << QStringList{"456"} << false << 2 << 2 << QString() << true << QStringLiteral("assistant-example.csv")
        << QStringList{"1|  描述超链接处理完毕", "1| 文件写成功！"} << Totals(1, 1, 0) << QStringList();
    QTest::newRow("pictures, links and a failing offer")
        << QStringList{"789", "999"} << true << 1 << 3 << QStringLiteral("http://my.shop/$1") << false << QString()
        << QStringList{"1|个宝贝 描述图片 字节集为0 已经删除 3/3", "3|个宝贝下载失败！正在重试！",
                       "1|个宝贝下载失败！####################"}
        << Totals(2, 1, 1) << QStringList{"999"};
  }

  void packageVariants() {
    QFETCH(QStringList, offers);
    QFETCH(bool, download);
    QFETCH(int, fallIndex);
    QFETCH(int, links);
    QFETCH(QString, replacement);
    QFETCH(bool, business);
    QFETCH(QString, example);
    QFETCH(QStringList, logCounts);
    QFETCH(QStringList, totals);
    QFETCH(QStringList, left);
    auto f = Prepare(*m_sim, offers);
    QVERIFY(SetOptions(*f, {download, fallIndex, links, replacement, business}));
    const QString packagePath = ChoosePackage(*f);
    QVERIFY(!packagePath.isEmpty());
    QVERIFY(RunToTheEnd(*f));
    QCOMPARE(VisibleCompletionWindow()->Lines(), totals);
    QCOMPARE(OffersInList(*f), left);
    const std::string log = Log(*f);
    for (const QString& expected : logCounts) {
      const std::size_t count = expected.section('|', 0, 0).toULong();
      const std::string line = expected.section('|', 1).toStdString();
      QVERIFY2(CountOf(log, line) == count, (line + "\n" + log).c_str());
    }
    if (!example.isEmpty()) {
      QVERIFY(ReadBytes(packagePath.toStdString()) == ReadBytes((kCopyData / example.toStdString()).string()));
      return;
    }
    CheckPicturesLinksAndAFailingOffer(packagePath);
  }

  // A run that copies nothing keeps the package already at the chosen path.
  void nothingCopiedKeepsThePackage() {
    auto f = Prepare(*m_sim, {"999"});
    const QString packagePath = ChoosePackage(*f);
    QVERIFY(!packagePath.isEmpty());
    QVERIFY(text::WriteFileAtomically(packagePath.toStdString(), "earlier package"));
    f->desktop.questionAnswer = true;  // "要替换它吗？" is answered "是"
    QVERIFY(RunToTheEnd(*f));
    QCOMPARE(f->desktop.questions.size(), 1);
    QCOMPARE(ReadBytes(packagePath.toStdString()), std::string("earlier package"));
    QCOMPARE(CountOf(Log(*f), "没有复制成功的宝贝，未写文件：" + packagePath.toStdString()), std::size_t(1));
    QCOMPARE(VisibleCompletionWindow()->Lines(), Totals(1, 0, 1));
    QCOMPARE(OffersInList(*f), QStringList{"999"});
  }

  // Pictures that cannot be written (a disk that fills up): those items fail,
  // stay in the list and get no row; the rest are copied whole.
  void picturesThatCannotBeWritten() {
    auto f = Prepare(*m_faultSim, {"801", "802", "803", "804"});
    QVERIFY(SetOptions(*f, {true, 0, 1, QString(), false}));
    const QString packagePath = ChoosePackage(*f);
    QVERIFY(!packagePath.isEmpty());
    bool ended = false;
    {
      FileSizeLimit limit(kFileSizeLimit);
      QVERIFY(limit.IsSet());
      ended = RunToTheEnd(*f);
    }
    QVERIFY(ended);
    QCOMPARE(VisibleCompletionWindow()->Lines(), Totals(4, 2, 2));
    const std::string log = Log(*f);
    QVERIFY2(CountOf(log, "图片文件写入失败：") >= 2, log.c_str());
    QVERIFY2(CountOf(log, "个宝贝处理出错：图片文件写入失败") == 2, log.c_str());
    QCOMPARE(OffersInList(*f), (QStringList{"802", "803"}));
    const std::string package = text::GbkToUtf8(ReadBytes(packagePath.toStdString()));
    for (const auto& [subject, rows] :
         std::map<std::string, std::size_t>{{"宝贝 801", 1}, {"宝贝 802", 0}, {"宝贝 803", 0}, {"宝贝 804", 1}})
      QVERIFY2(RowsOf(package, subject) == rows, subject.c_str());
    QCOMPARE(MissingLocalPictures(package), std::vector<std::string>());
    const std::string pictureFolder = packagePath.chopped(4).toStdString();
    QVERIFY(copy::RunTemporaryFiles(packagePath.toStdString(), pictureFolder).empty());
    // Nothing cut short is left under a picture's own name either.
    for (const auto& entry : fs::recursive_directory_iterator(pictureFolder))
      if (entry.is_regular_file()) QVERIFY2(entry.file_size() < kFileSizeLimit, entry.path().c_str());
  }

  // "停止" while a description picture drips in: the run ends long before
  // the download's time limit, writes no package and keeps its journal.
  void stopDuringADrippingPicture() {
    const int timeLimitSeconds = 60;
    auto f = Prepare(*m_sim, {"123", "555"}, timeLimitSeconds);
    QVERIFY(SetOptions(*f, {true, 2, 1, QString(), false}));
    const QString packagePath = ChoosePackage(*f);
    QVERIFY(!packagePath.isEmpty());
    CollectPage* page = f->window->Collect();
    page->GenerateButton()->click();
    // The other item is finished and the dripping picture is on its way.
    auto dripping = [&] {
      for (const std::string& request : m_sim->RequestLog())
        if (request.find("/fault/picture/drip") != std::string::npos) return true;
      return false;
    };
    QVERIFY(QTest::qWaitFor([&] { return page->Progress()->value() >= 1 && dripping(); }, 30000));
    QTest::qWait(500);
    page->StopButton()->click();
    // The drip would hold the download to its limit of 60 s; a run that
    // ends well inside half of it ended at the stop. Only the clock tells the
    // two apart, so this one bound stays, far from both.
    QVERIFY(QTest::qWaitFor([&] { return !f->controller->Copy().IsActive(); }, timeLimitSeconds * 1000 / 2));
    f->controller->Copy().Run()->WaitForWorkers();
    QCoreApplication::processEvents();
    QVERIFY(page->GenerateButton()->isEnabled());
    QVERIFY(!page->PauseButton()->isEnabled());
    QVERIFY(!page->StopButton()->isEnabled());
    QVERIFY(!QFile::exists(packagePath));
    QVERIFY(!VisibleCompletionWindow());
    QCOMPARE(OffersInList(*f), (QStringList{"123", "555"}));
    std::set<std::string> journalled;
    for (const ports::ItemRow& row : copy::ScanJournal(copy::JournalPath(packagePath.toStdString())).finished)
      journalled.insert(row.offerId);
    QCOMPARE(journalled, std::set<std::string>{"123"});
  }

  // A 300-byte subject: the item's folder name is cut to at most 200 bytes,
  // and every local picture address of the GBK package names a file.
  void longSubjectGivesAFolderThePackageFinds() {
    auto f = Prepare(*m_faultSim, {"811"});
    QVERIFY(SetOptions(*f, {true, 0, 1, QString(), false}));
    const QString packagePath = ChoosePackage(*f);
    QVERIFY(!packagePath.isEmpty());
    QVERIFY(RunToTheEnd(*f));
    QCOMPARE(VisibleCompletionWindow()->Lines(), Totals(1, 1, 0));
    QVERIFY(OffersInList(*f).isEmpty());
    const std::string pictureFolder = packagePath.chopped(4).toStdString();
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(pictureFolder))
      if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    QCOMPARE(folders.size(), std::size_t(1));
    QVERIFY(folders[0].size() <= 200 && folders[0].size() > 190);
    const std::string package = text::GbkToUtf8(ReadBytes(packagePath.toStdString()));
    QCOMPARE(CountOf(package, "file://" + pictureFolder + "/" + folders[0] + "/"), std::size_t(2));
    QCOMPARE(MissingLocalPictures(package), std::vector<std::string>());
  }
};

VARNEL_GUI_TEST_MAIN(CopyVariantsTest)
#include "copy_variants.moc"
