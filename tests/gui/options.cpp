// The 配置 page bound to the options file, and "更改" bound to the output file.

#include "gui/collect/CollectPage.h"
#include "GuiTestSupport.h"
#include "gui/copy/CopyController.h"
#include "gui/options/OptionsPage.h"

#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace varnel;
using namespace varnel::gui;
using settings::FallPolicy;
using settings::LinkTreatment;
using settings::PackageType;

// Q_DECLARE_METATYPE lets QVariant hold these enums, which QTest::addColumn and QFETCH need for
// the heldFall and heldType columns below.
Q_DECLARE_METATYPE(varnel::settings::FallPolicy)
Q_DECLARE_METATYPE(varnel::settings::PackageType)

namespace {

// Writes options.ini (GBK) under the run directory.
void WriteOptionsFile(const QString& runDir, const QString& utf8Text) {
  // mkpath makes the options folder if it is missing, so the write below has a folder to go into;
  // if the folder already exists, nothing changes.
  QDir(runDir).mkpath(QStringLiteral("options"));
  // The literals in this test are UTF-8, so the text is converted to GBK bytes before it is
  // written.
  const std::string gbk = text::Utf8ToGbk(utf8Text.toStdString());
  // Because QVERIFY returns from this helper and not from the test function, a failed write marks
  // the test failed while the caller goes on running.
  QVERIFY(text::WriteFileAtomically((runDir + "/options/options.ini").toStdString(), gbk));
}

// Returns an empty string when the file cannot be read, so the contains() checks made on the
// result fail instead of matching stale text.
QString ReadOptionsFile(const QString& runDir) {
  std::string bytes;
  if (!text::ReadWholeFile((runDir + "/options/options.ini").toStdString(), bytes)) return {};
  return QString::fromStdString(text::GbkToUtf8(bytes));
}

}  // namespace

// Each test function builds its own test::WindowFixture, with its own run directory and recorded
// desktop messages, so no state carries over between functions.
class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanupTestCase() { test::WindowFixture::ReleaseSharedWeb(); }

  // Each row gives options.ini text, the control states expected after LoadOptions, and the fall
  // and package type held for a run.
  void loadIntoControls_data() {
    QTest::addColumn<QString>("file");  // empty: no options file
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("taobaoOnly");
    QTest::addColumn<bool>("taobaoOnlyEnabled");
    // The drop-down index runs one below the file's fall value. For example, fall=1 shows index 0
    // (Keep), and index 1 saves as fall=2 (Delete).
    QTest::addColumn<int>("fallIndex");
    // The numbers follow the order of the links array in loadIntoControls: 1 keep, 2 remove, 3
    // replace.
    QTest::addColumn<int>("checkedLink");  // 1..3, 0: none
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("businessPackage");
    // What a run takes from the load: fall and type as held, the links as shown.
    QTest::addColumn<FallPolicy>("heldFall");
    QTest::addColumn<PackageType>("heldType");
    // With no file, download is off, so taobao_only is unchecked and disabled. The drop-down shows
    // index 2 and the remove-links button is checked.
    QTest::newRow("no file: defaults") << "" << false << false << false << 2 << 2 << "" << false
                                       << FallPolicy::RetryThenDelete << PackageType::TaobaoAssistant;
    // qcl=3 checks the replace button and fills the box from qcllr. type=4 selects the business
    // package, and fall=1 shows index 0 and holds Keep.
    QTest::newRow("every key set")
        << "[DL_PIC]\r\ndownload=真\r\ntaobao_only=真\r\nfall=1\r\nqcl=3\r\nqcllr=http://x/\r\n[SAVE]\r\ntype=4\r\n"
        << true << true << true << 0 << 3 << "http://x/" << true << FallPolicy::Keep << PackageType::BusinessAssistant;
    // taobao_only=真 is loaded as checked, but the box stays disabled because download=假.
    QTest::newRow("taobao_only checked but disabled") << "[DL_PIC]\r\ndownload=假\r\ntaobao_only=真\r\n"
                                                      << false << true << false << 2 << 2 << "" << false
                                                      << FallPolicy::RetryThenDelete << PackageType::TaobaoAssistant;
    // The drop-down shows its layout's choice while the run's fall stays unset.
    QTest::newRow("fall 7 and qcl 9 keep the layout's choices")
        << "[DL_PIC]\r\nfall=7\r\nqcl=9\r\n"
        << false << false << false << 2 << 2 << "" << false << FallPolicy::Unset << PackageType::TaobaoAssistant;
  }

  void loadIntoControls() {
    QFETCH(QString, file);
    QFETCH(bool, download);
    QFETCH(bool, taobaoOnly);
    QFETCH(bool, taobaoOnlyEnabled);
    QFETCH(int, fallIndex);
    QFETCH(int, checkedLink);
    QFETCH(QString, replacement);
    QFETCH(bool, businessPackage);
    QFETCH(FallPolicy, heldFall);
    QFETCH(PackageType, heldType);
    test::WindowFixture f;
    // An empty file column writes nothing, so LoadOptions finds no options file.
    if (!file.isEmpty()) WriteOptionsFile(f.runDir.path(), file);
    f.controller->LoadOptions();
    OptionsPage* page = f.window->Options();
    QCOMPARE(page->DownloadBox()->isChecked(), download);
    QCOMPARE(page->TaobaoOnlyBox()->isChecked(), taobaoOnly);
    QCOMPARE(page->TaobaoOnlyBox()->isEnabled(), taobaoOnlyEnabled);
    QCOMPARE(page->FallList()->currentIndex(), fallIndex);
    const QRadioButton* links[] = {page->KeepLinksButton(), page->RemoveLinksButton(), page->ReplaceLinksButton()};
    // Only the button at position checkedLink may be checked; the other two must be clear.
    for (int i = 0; i < 3; ++i) QCOMPARE(links[i]->isChecked(), checkedLink == i + 1);
    QCOMPARE(page->ReplacementBox()->text(), replacement);
    QCOMPARE(page->BusinessPackageButton()->isChecked(), businessPackage);
    QCOMPARE(page->TaobaoPackageButton()->isChecked(), !businessPackage);
    // Loading shows no message, even when values are out of range.
    QVERIFY(f.desktop.messages.isEmpty());

    // The expected options take download, taobao_only, the link choice and the replacement from
    // the controls as shown. Fall and type come from the held columns instead.
    settings::CopyOptions expected;
    expected.download = download;
    expected.taobao_only = taobaoOnly;
    expected.fall = heldFall;
    const LinkTreatment linkChoices[] = {LinkTreatment::Leave, LinkTreatment::RemoveTags, LinkTreatment::ReplaceTarget};
    // linkChoices uses the same order as links, so checkedLink 3 gives ReplaceTarget.
    expected.qcl = linkChoices[checkedLink - 1];
    expected.qcllr = replacement.toStdString();
    expected.type = heldType;
    QVERIFY(f.state.copyOptions == expected);
    // Both the stored state and the options the controller builds now must match.
    QVERIFY(f.controller->CurrentCopyOptions() == expected);
  }

  // With no file, download starts unchecked, so the taobao_only box starts disabled and then
  // toggles with each download click.
  void taobaoOnlyFollowsDownload() {
    test::WindowFixture f;
    f.controller->LoadOptions();
    OptionsPage* page = f.window->Options();
    QVERIFY(!page->TaobaoOnlyBox()->isEnabled());
    page->DownloadBox()->click();
    QVERIFY(page->TaobaoOnlyBox()->isEnabled());
    page->DownloadBox()->click();
    QVERIFY(!page->TaobaoOnlyBox()->isEnabled());
  }

  void saveFromControls() {
    test::WindowFixture f;
    f.controller->LoadOptions();
    OptionsPage* page = f.window->Options();
    page->DownloadBox()->click();
    // click() does nothing on a disabled button, so this only checks taobao_only because the click
    // above enabled it.
    page->TaobaoOnlyBox()->click();
    page->FallList()->setCurrentIndex(1);
    page->KeepLinksButton()->click();
    page->BusinessPackageButton()->click();
    page->SaveButton()->click();
    // Each recorded message is a pair of text and title.
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].first, QStringLiteral("已经保存！"));
    QCOMPARE(f.desktop.messages[0].second, QStringLiteral("提示"));
    QCOMPARE(f.state.copyOptions.fall, FallPolicy::Delete);
    QCOMPARE(f.state.copyOptions.type, PackageType::BusinessAssistant);
    const QString saved = ReadOptionsFile(f.runDir.path());
    // The file holds the fall index plus one, so index 1 is written as fall=2. The keep button is
    // written as qcl=1, and the business package as type=4.
    for (const char* line : {"download=真", "taobao_only=真", "fall=2", "qcl=1", "type=4"})
      QVERIFY2(saved.contains(QString::fromUtf8(line)), line);

    // A second window over the same run directory shows what was saved.
    test::WindowFixture again;
    // The second fixture is pointed at the first one's run directory. Its controller is then
    // rebuilt over that state before LoadOptions.
    again.state.runDirectory = f.state.runDirectory;
    again.controller.reset();
    again.controller = std::make_unique<MainController>(*again.window, again.state);
    again.controller->LoadOptions();
    QVERIFY(again.window->Options()->DownloadBox()->isChecked());
    QCOMPARE(again.window->Options()->FallList()->currentIndex(), 1);
    QVERIFY(again.window->Options()->BusinessPackageButton()->isChecked());
    QCOMPARE(again.state.copyOptions.fall, FallPolicy::Delete);
    QCOMPARE(again.state.copyOptions.type, PackageType::BusinessAssistant);
    // After loading, the keep button is checked, so the live link choice is Leave.
    QCOMPARE(again.controller->CurrentCopyOptions().qcl, LinkTreatment::Leave);
  }

  void saveStopsWithoutReplacement() {
    test::WindowFixture f;
    // The preset file holds type=4, so the held type starts as BusinessAssistant.
    WriteOptionsFile(f.runDir.path(), "[SAVE]\r\ntype=4\r\n");
    f.controller->LoadOptions();
    OptionsPage* page = f.window->Options();
    // Replace is chosen while the replacement box is still empty.
    page->ReplaceLinksButton()->click();
    page->TaobaoPackageButton()->click();
    page->SaveButton()->click();
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].first, QStringLiteral("请填写待替换链接！"));
    QCOMPARE(f.desktop.messages[0].second, QStringLiteral("信息："));
    const QString saved = ReadOptionsFile(f.runDir.path());
    // The link choice reaches the file even though the save stops.
    QVERIFY(saved.contains("qcl=3"));
    QVERIFY(saved.contains("type=4"));  // the type was not saved
    // The held type keeps the loaded value, not the Taobao button just clicked.
    QCOMPARE(f.state.copyOptions.type, PackageType::BusinessAssistant);
  }

  void runReadsLiveControls() {
    // download, taobao_only, qcl and qcllr follow the controls without saving;
    // fall and type only what was loaded or saved.
    test::WindowFixture f;
    f.controller->LoadOptions();
    OptionsPage* page = f.window->Options();
    page->DownloadBox()->click();
    page->ReplaceLinksButton()->click();
    page->ReplacementBox()->setText("http://mine/");
    page->BusinessPackageButton()->click();
    // Index 0 would hold Keep if saved; without a save, the run keeps the default fall.
    page->FallList()->setCurrentIndex(0);
    const settings::CopyOptions now = f.controller->CurrentCopyOptions();
    QVERIFY(now.download);
    QCOMPARE(now.qcl, LinkTreatment::ReplaceTarget);
    QCOMPARE(now.qcllr, std::string("http://mine/"));
    // The business click is ignored until a save, so the held type is still Taobao.
    QCOMPARE(now.type, PackageType::TaobaoAssistant);
    QCOMPARE(now.fall, FallPolicy::RetryThenDelete);
  }

  void runFollowsThePageWithoutBeingToldEachControl() {
    // The copy run's live options follow the page's one change signal: every
    // control that a run reads live reaches them at once, with no run going.
    test::WindowFixture f;
    f.controller->LoadOptions();
    OptionsPage* page = f.window->Options();
    CopyController& copy = f.controller->Copy();
    // The spy counts OptionsChanged while each control is changed in turn.
    QSignalSpy changed(page, &OptionsPage::OptionsChanged);
    QVERIFY(!copy.LiveOptions().download);
    page->DownloadBox()->click();
    QVERIFY(copy.LiveOptions().download);
    page->TaobaoOnlyBox()->click();
    QVERIFY(copy.LiveOptions().taobao_only);
    page->ReplaceLinksButton()->click();
    QCOMPARE(copy.LiveOptions().qcl, LinkTreatment::ReplaceTarget);
    page->ReplacementBox()->setText("http://mine/");
    QCOMPARE(copy.LiveOptions().qcllr, std::string("http://mine/"));
    page->KeepLinksButton()->click();
    QCOMPARE(copy.LiveOptions().qcl, LinkTreatment::Leave);
    // Fall and type reach a run once saved.
    page->BusinessPackageButton()->click();
    // Before the save, the business click has not reached the live options.
    QCOMPARE(copy.LiveOptions().type, PackageType::TaobaoAssistant);
    page->SaveButton()->click();
    QCOMPARE(copy.LiveOptions().type, PackageType::BusinessAssistant);
    // There were six control changes before the save, so at least six signals are expected.
    QVERIFY(changed.count() >= 6);
  }

  void chooseOutputFile_data() {
    // An empty answer in the box column means the box is expected to be cleared.
    QTest::addColumn<QString>("answer");  // the dialog's answer, relative to the run dir; empty: cancel
    QTest::addColumn<QString>("box");     // expected OutputPathBox, relative; "-" for unchanged
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("message");
    // The dialog answer has no extension, so .csv is added and the base name is list.
    QTest::newRow("no extension gets .csv") << "out/list"
                                            << "out/list.csv"
                                            << "list"
                                            << "";
    // my.list.csv keeps its full name in the box, but the base name is cut at the first dot,
    // giving my.
    QTest::newRow("base name up to the first dot") << "out/my.list.csv"
                                                   << "out/my.list.csv"
                                                   << "my"
                                                   << "";
    // Here the only dot is in a folder name. The answer is rejected with a message, and both the
    // box and the base name end up empty.
    QTest::newRow("dot only in a folder") << "a.b/list"
                                          << ""
                                          << ""
                                          << "请检查文件名是否正确！";
    QTest::newRow("cancel changes nothing") << ""
                                            << "-"
                                            << "-"
                                            << "";
  }

  void chooseOutputFile() {
    QFETCH(QString, answer);
    QFETCH(QString, box);
    QFETCH(QString, baseName);
    QFETCH(QString, message);
    test::WindowFixture f;
    // The default path is set first so there is a before value to compare against: a zizA… name
    // under the run directory, ending in .csv.
    f.controller->SetDefaultOutputPath();
    const QString before = f.window->Collect()->OutputPathBox()->text();
    const std::string baseBefore = f.state.outputLocation.baseName;
    QVERIFY(QString::fromStdString(baseBefore).startsWith("zizA"));
    QVERIFY(before.startsWith(f.runDir.path() + "/zizA") && before.endsWith(".csv"));
    const QString root = f.runDir.path() + "/";
    // Only a non-empty answer is queued. With nothing queued, the dialog is taken as cancelled.
    if (!answer.isEmpty()) f.desktop.fileAnswers.enqueue(root + answer);
    f.window->Collect()->ChangeButton()->click();
    // Exactly one file dialog opens, and it offers only the CSV filter.
    QCOMPARE(f.desktop.dialogFilters.size(), 1);
    QCOMPARE(f.desktop.dialogFilters[0], QStringLiteral("逗号分隔符文件(*.csv)"));
    const QString shown = f.window->Collect()->OutputPathBox()->text();
    // For the cancel row, the box and base name must equal the values read before the click.
    if (box == "-") {
      QCOMPARE(shown, before);
      QCOMPARE(f.state.outputLocation.baseName, baseBefore);
    } else {
      // An empty expectation means a cleared box. Otherwise the box must hold the absolute path
      // under the run directory.
      QCOMPARE(shown, box.isEmpty() ? QString() : root + box);
      QCOMPARE(QString::fromStdString(f.state.outputLocation.baseName), baseName);
    }
    // Only the rejected-name row shows a message, titled 提示.
    if (message.isEmpty()) {
      QVERIFY(f.desktop.messages.isEmpty());
    } else {
      QCOMPARE(f.desktop.messages.size(), 1);
      QCOMPARE(f.desktop.messages[0].first, message);
      QCOMPARE(f.desktop.messages[0].second, QStringLiteral("提示"));
    }
  }
};

VARNEL_GUI_TEST_MAIN(OptionsTest)
#include "options.moc"
