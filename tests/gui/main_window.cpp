// The main window's contract: sections and input modes, the address hints,
// the navigation bar, the enabled states, the small windows and the tray.

#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectPage.h"
#include "gui/copy/CompletionWindow.h"
#include "gui/platform/CorePorts.h"
#include "gui/platform/DesktopServices.h"
#include "gui/platform/ExitConfirmWindow.h"
#include "GuiTestSupport.h"
#include "gui/mainwindow/MainWindow.h"
#include "gui/mainwindow/NavigationBar.h"
#include "gui/options/OptionsPage.h"
#include "app/ProgramSetup.h"
#include "gui/mainwindow/TrayController.h"
#include "gui/web/HelpPage.h"
#include "gui/web/StartPage.h"
#include "gui/web/WebSession.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>

#include <memory>

using namespace varnel::gui;

using ChosenSection = std::optional<Section>;  // empty: no section chosen yet
// Checks the main window's contract directly on a MainWindow built over a test::FakeDesktop and a
// WebSession, both shared within this test object. One WebSession lives for the whole run, while
// init and cleanup give each slot a fresh desktop and window, so counters such as exitQuestions
// and endedWith start from zero in every slot. Sections are switched through ShowSection, through
// navigation bar clicks and keys, or through Alt shortcuts, and each switch is checked through the
// tab page, hint label, address caption, input mode and address box. Real Qt dialogs are answered
// by a zero-delay timer that runs inside their modal loop. The Q_DECLARE_METATYPE lets
// ChosenSection serve as a data-driven column.
Q_DECLARE_METATYPE(ChosenSection)

// True when QtWebEngine's core library is mapped into this process.
static bool EngineLibraryMapped() {
  // /proc/self/maps lists the files mapped into this process; if it cannot be opened, the answer
  // is false.
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Slots run in declaration order, which webEngineStartsOnlyWhenNeeded relies on.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Created in initTestCase and dropped in cleanupTestCase, so every window built in init shares
  // this session.
  std::unique_ptr<WebSession> m_web;
  std::unique_ptr<test::FakeDesktop> m_desktop;
  // Declared after m_desktop, so on destruction the window goes first, while the desktop it refers
  // to still exists.
  std::unique_ptr<MainWindow> m_window;

  CollectPage* Collect() const { return m_window->Collect(); }
  QString AddressText() const { return Collect()->Address()->text(); }

  // Presses and releases the left button on a navigation entry.
  void ClickEntry(int entry) {
    // Entry numbers run from 1 to 7 in the order of the data rows in showSection_data: Start,
    // SingleItem, List, Shop, Options, Help, Exit.
    NavigationBar* bar = m_window->Navigation();
    // Clicks the centre of the entry's rectangle, so the click goes through the bar's own mouse
    // handling and not through a direct call.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->EntryRect(entry).center());
  }

 private slots:
  void initTestCase() { m_web = std::make_unique<WebSession>(); }
  void cleanupTestCase() { m_web.reset(); }

  // The desktop is replaced before the new window is built over it; the window left over from the
  // previous slot is already gone by then, because cleanup reset it.
  void init() {
    m_desktop = std::make_unique<test::FakeDesktop>();
    m_window = std::make_unique<MainWindow>(*m_desktop, *m_web);
    m_window->PopulateNavigation();
  }
  // Only the window is reset here; the desktop stays until init replaces it, and by then nothing
  // refers to it.
  void cleanup() { m_window.reset(); }

  void windowLayout() {
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Varnel V2.12"));
    QCOMPARE(m_window->size(), QSize(703, 625));
    QCOMPARE(m_window->SectionTabs()->height(), 466);
    QCOMPARE(m_window->ModeHintLabel()->width(), 528);
    QStringList pages;
    for (int i = 0; i < m_window->SectionTabs()->count(); ++i) pages << m_window->SectionTabs()->tabText(i);
    QCOMPARE(pages, (QStringList{"开始", "采集", "配置", "帮助"}));
    NavigationBar* bar = m_window->Navigation();
    // Seven entries, each 65 by 58, all checked by their 1-based number.
    QCOMPARE(bar->EntryCount(), 7);
    for (int i = 1; i <= 7; ++i) QCOMPARE(bar->EntryRect(i).size(), QSize(65, 58));
    QCOMPARE(bar->Caption(7), QStringLiteral("退出系统"));
    QCOMPARE(Collect()->AddressCaptionLabel()->text(), QStringLiteral("商品地址："));
    QCOMPARE(AddressText(), QStringLiteral("请输入宝贝地址"));
    // A new window starts with no input mode, showing the single-item hint under the generic
    // caption.
    QCOMPARE(m_window->InputMode(), QString());
    QCOMPARE(Collect()->CompletionTrigger()->size(), QSize(16, 48));
    QCOMPARE(Collect()->ListTabs()->tabText(1), QStringLiteral("操作记录"));
  }

  // The browser engine costs its own processes and much memory: nothing of it
  // starts until a page with an address needs it.
  void webEngineStartsOnlyWhenNeeded() {
    // A session and window of its own, so HasProfile reflects only what this window does.
    WebSession web;
    MainWindow window(*m_desktop, web);
    window.PopulateNavigation();
    // Empty addresses for every page, so each section falls back to its built-in text and has no
    // reason to create a web view.
    window.SetPageAddresses({}, {}, {}, {}, {});
    window.Help()->SetRunDirectory(QStringLiteral("/srv/varnel-run"));
    window.show();
    for (Section section :
         {Section::Start, Section::SingleItem, Section::List, Section::Shop, Section::Options, Section::Help})
      window.ShowSection(section);
    QVERIFY(!web.HasProfile());
    // Nor are its libraries mapped: they come with the engine module.
    QVERIFY(!EngineLibraryMapped());
    QVERIFY(!window.Start()->NewsView());
    QVERIFY(!window.Help()->View());
    QVERIFY(window.Start()->BuiltInPage()->toPlainText().contains(QStringLiteral("添加到列表")));
    QVERIFY(window.Help()->BuiltInPage()->toPlainText().contains(QStringLiteral("/srv/varnel-run")));

    // Giving the first page an address is enough to create the news view, the profile and the
    // engine mapping, and to hide the built-in text.
    window.SetPageAddresses(QStringLiteral("about:blank"), QStringLiteral("about:blank"), {}, {}, {});
    QVERIFY(window.Start()->NewsView());
    QVERIFY(web.HasProfile());
    QVERIFY(EngineLibraryMapped());
    QVERIFY(!window.Start()->BuiltInPage()->isVisibleTo(window.Start()));
    window.ShowSection(Section::Help);
    QVERIFY(window.Help()->View());
  }

  // Each row gives the section, the expected tab index, the hint label, the address caption, the
  // input mode and the address box text.
  void showSection_data() {
    QTest::addColumn<Section>("section");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("address");
    // The generic caption, used whenever the section is not one of the three collect modes.
    const QString start = "商品地址：";
    const QString none;
    QTest::newRow("1 开始页面") << Section::Start << 0 << none << start << none << "请输入宝贝地址";
    QTest::newRow("2 单个采集") << Section::SingleItem << 1
                                << "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"
                                << "宝贝地址："
                                << "单品"
                                << "请输入宝贝地址";
    QTest::newRow("3 列表采集") << Section::List << 1
                                << "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"
                                << "列表地址："
                                << "列表"
                                << "请输入列表地址";
    QTest::newRow("4 店铺采集") << Section::Shop << 1
                                << "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集"
                                << "店铺地址："
                                << "店铺"
                                << "请输入店铺地址";
    QTest::newRow("5 下载配置") << Section::Options << 2 << "可以对采集的一些信息进行设置" << start << none
                                << "请输入宝贝地址";
    QTest::newRow("6 使用帮助") << Section::Help << 3 << none << start << none << "请输入宝贝地址";
    // The exit entry asks; when the answer is no, nothing of the window changes.
    QTest::newRow("7 退出系统") << Section::Exit << 0 << none << start << none << "请输入宝贝地址";
  }

  void showSection() {
    QFETCH(Section, section);
    QFETCH(int, page);
    QFETCH(QString, hint);
    QFETCH(QString, caption);
    QFETCH(QString, mode);
    QFETCH(QString, address);
    // A "no" answer, so the Exit row can check that asking changes nothing.
    m_desktop->exitAnswer = false;
    // Start from another page, so that the one under test is really switched to.
    if (section != Section::Exit) m_window->ShowSection(section == Section::Options ? Section::Help : Section::Options);
    // For Options the window first goes to Help; for the other sections, to Options. Exit starts
    // from the initial Start page, which is what it is expected to leave unchanged.
    m_window->ShowSection(section);
    QCOMPARE(m_window->SectionTabs()->currentIndex(), page);
    QCOMPARE(m_window->ModeHintLabel()->text(), hint);
    QCOMPARE(Collect()->AddressCaptionLabel()->text(), caption);
    QCOMPARE(m_window->InputMode(), mode);
    QCOMPARE(AddressText(), address);
    // The banner stays on exit.
    QCOMPARE(m_window->CurrentSection(), section == Section::Exit ? Section::Start : section);
    // Only the Exit row asks the question, and with a "no" answer nothing is ended.
    QCOMPARE(m_desktop->exitQuestions, section == Section::Exit ? 1 : 0);
    QCOMPARE(m_window->SectionBanner()->pixmap().isNull(), false);
    QVERIFY(m_desktop->endedWith.isEmpty());
  }

  void sectionsAfterAMode() {
    // "下载配置" and "使用帮助" leave the mode, the caption and the box alone.
    ClickEntry(4);
    // Shop is now the mode, with a typed address in the box.
    Collect()->Address()->setText("http://shop.example/");
    // Options, Help and Start each switch the page but keep the shop caption, mode and typed
    // address.
    for (int entry : {5, 6, 1}) {
      ClickEntry(entry);
      QCOMPARE(m_window->InputMode(), QStringLiteral("店铺"));
      QCOMPARE(Collect()->AddressCaptionLabel()->text(), QStringLiteral("店铺地址："));
      QCOMPARE(AddressText(), QStringLiteral("http://shop.example/"));
    }
    // The same mode again keeps a typed address; another mode replaces it.
    m_window->ShowSection(Section::Shop);
    QCOMPARE(AddressText(), QStringLiteral("http://shop.example/"));
    // Switching to another mode replaces the typed text with that mode's hint.
    m_window->ShowSection(Section::SingleItem);
    QCOMPARE(AddressText(), QStringLiteral("请输入宝贝地址"));
  }

  void navigationSelection() {
    NavigationBar* bar = m_window->Navigation();
    QSignalSpy chosen(bar, &NavigationBar::EntryChosen);
    QCOMPARE(bar->Selected(), 1);
    // Clicking the entry that is already selected emits no EntryChosen and does nothing else.
    ClickEntry(1);  // the selected entry: nothing
    QCOMPARE(chosen.count(), 0);
    ClickEntry(3);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(bar->Selected(), 3);
    Collect()->Address()->setText("typed");
    ClickEntry(3);  // a second click does nothing, so the typed text stays
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(AddressText(), QStringLiteral("typed"));
    // A cancelled exit question leaves the bar as it was: "退出系统" asks
    // again, and the other entries work.
    ClickEntry(7);
    // The exit entry asks each time it is clicked, and a refusal leaves entry 3 selected.
    QCOMPARE(m_desktop->exitQuestions, 1);
    QCOMPARE(bar->Selected(), 3);
    ClickEntry(7);
    QCOMPARE(m_desktop->exitQuestions, 2);
    ClickEntry(5);
    QCOMPARE(m_window->CurrentSection(), Section::Options);
    QCOMPARE(bar->Selected(), 5);
    // Hovering highlights the entry under the mouse.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The hover state changes only once the move event has been handled, so QTRY_COMPARE polls for
    // it.
    QTest::mouseMove(bar, bar->EntryRect(5).center());
    QTRY_COMPARE(bar->Hovered(), 5);
  }

  void addressHints_data() {
    QTest::addColumn<ChosenSection>("section");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("afterClick");
    QTest::addColumn<QString>("afterLeaving");
    // Columns: the section to show first (empty for none), the text put in the box, the text after
    // a click in it, and the text once focus has left it.
    QTest::newRow("no mode: hint cleared, stays empty") << ChosenSection() << "请输入宝贝地址"
                                                        << ""
                                                        << "";
    QTest::newRow("single: hint returns") << ChosenSection(Section::SingleItem) << "请输入宝贝地址"
                                          << ""
                                          << "请输入宝贝地址";
    QTest::newRow("list: hint returns") << ChosenSection(Section::List) << "请输入列表地址"
                                        << ""
                                        << "请输入列表地址";
    QTest::newRow("shop: hint returns") << ChosenSection(Section::Shop) << "请输入店铺地址"
                                        << ""
                                        << "请输入店铺地址";
    // The box holds the single-item hint under Shop mode: a click clears any mode's hint, and on
    // leaving the box gets Shop's own hint.
    QTest::newRow("another mode's hint is cleared too") << ChosenSection(Section::Shop) << "请输入宝贝地址"
                                                        << ""
                                                        << "请输入店铺地址";
    QTest::newRow("hint with more text stays") << ChosenSection(Section::SingleItem) << "请输入宝贝地址x"
                                               << "请输入宝贝地址x"
                                               << "请输入宝贝地址x";
    QTest::newRow("address stays") << ChosenSection(Section::List) << "http://a/"
                                   << "http://a/"
                                   << "http://a/";
  }

  // The window has to be visible for the click and the focus changes to reach the box.
  void addressHints() {
    QFETCH(ChosenSection, section);
    QFETCH(QString, text);
    QFETCH(QString, afterClick);
    QFETCH(QString, afterLeaving);
    if (section) m_window->ShowSection(*section);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    AddressBox* box = Collect()->Address();
    box->setText(text);
    // The click handler clears the text only when it equals a hint exactly; a longer text or an
    // address is left alone.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), afterClick);
    box->setFocus();
    // Moving focus to another box fires the box's focus-out handling, which restores the mode's
    // hint if the box is empty.
    Collect()->OutputPathBox()->setFocus();  // focus leaves the box
    // The focus change may be processed later, so the test waits for it before reading the text.
    QTRY_VERIFY(!box->hasFocus());
    QCOMPARE(box->text(), afterLeaving);
  }

  void enabledStates() {
    // generate, pause and stop are the expected states of those three buttons; locked means the
    // list editing controls and the list view are disabled.
    struct Expect {
      bool generate, pause, stop, locked;
    };
    // Export, the navigation bar and the options page are expected enabled in every state, so they
    // are checked on every call.
    auto check = [this](const Expect& e) {
      QCOMPARE(Collect()->GenerateButton()->isEnabled(), e.generate);
      QCOMPARE(Collect()->PauseButton()->isEnabled(), e.pause);
      QCOMPARE(Collect()->StopButton()->isEnabled(), e.stop);
      for (QWidget* w :
           {(QWidget*)Collect()->AddButton(), (QWidget*)Collect()->ImportButton(), (QWidget*)Collect()->ChangeButton(),
            (QWidget*)Collect()->DeleteButton(), (QWidget*)Collect()->ClearButton(), (QWidget*)Collect()->ItemList()})
        QCOMPARE(w->isEnabled(), !e.locked);
      // Always available.
      QVERIFY(Collect()->ExportButton()->isEnabled());
      QVERIFY(m_window->Navigation()->isEnabled());
      QVERIFY(m_window->Options()->isEnabled());
    };
    check({true, false, false, false});
    // Running: only pause and stop work, and the list cannot be changed.
    m_window->EnterRunningState();
    check({false, true, true, true});
    // Stopped: at once only what cannot disturb the leaving workers.
    m_window->EnterStoppedState();
    // After a stop, add and change come back at once, while import, delete, clear and the list
    // stay disabled until EnterIdleState.
    QVERIFY(!Collect()->GenerateButton()->isEnabled());
    QVERIFY(!Collect()->PauseButton()->isEnabled());
    QVERIFY(!Collect()->StopButton()->isEnabled());
    QVERIFY(Collect()->AddButton()->isEnabled());
    QVERIFY(Collect()->ChangeButton()->isEnabled());
    for (QWidget* w : {(QWidget*)Collect()->ImportButton(), (QWidget*)Collect()->DeleteButton(),
                       (QWidget*)Collect()->ClearButton(), (QWidget*)Collect()->ItemList()})
      QVERIFY(!w->isEnabled());
    m_window->EnterIdleState();
    check({true, false, false, false});
  }

  // The fifth address is the sample shop; the demo button puts it into the address box.
  void demoButtonWritesSampleShop() {
    m_window->SetPageAddresses({}, {}, {}, "http://support.example/", "http://sample-shop.example/");
    QTest::mouseClick(Collect()->DemoButton(), Qt::LeftButton);
    QCOMPARE(AddressText(), QStringLiteral("http://sample-shop.example/"));
  }

  // The totals are stored first; the trigger button then shows them in the window.
  void completionWindow() {
    m_window->SetCompletionTotals(7, 5, 2);
    // The window is found among the visible top-level widgets, because the trigger does not return
    // it.
    Collect()->CompletionTrigger()->click();
    CompletionWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<CompletionWindow*>(w); c && c->isVisible()) window = c;
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("复制完成！"));
    QCOMPARE(window->size(), QSize(212, 148));
    QCOMPARE(window->Lines(), (QStringList{"复制已经完成：", "下载总数： 7", "成功下载： 5", "下载失败： 2"}));
    const QSize screen = QApplication::primaryScreen()->geometry().size();
    // From the trigger the window sits at the bottom right of the primary screen, 10 px from the
    // right edge and 30 px from the bottom.
    QCOMPARE(window->pos(), QPoint(screen.width() - 212 - 10, screen.height() - 148 - 30));
    // For a 1920 by 1080 screen: 1920 - 212 - 10 = 1698 and 1080 - 148 - 30 = 902.
    QCOMPARE(CompletionWindow::PlaceOn(QSize(1920, 1080)), QPoint(1698, 902));
    // Not modal, so the main window stays usable while the window is shown.
    QVERIFY(!window->isModal());
    window->close();
  }

  void exitConfirmWindowButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("取 消") << "取 消" << false;
    QTest::newRow("确 定") << "确 定" << true;
  }

  // Uses the real QtDesktopServices, not the fake, so the real ExitConfirmWindow is built and
  // shown modally.
  void exitConfirmWindowButtons() {
    QFETCH(QString, button);
    QFETCH(bool, confirmed);
    // A zero-delay timer fires inside the modal loop that ConfirmExit starts, so the lambda finds
    // the window as the active modal widget and presses a button.
    QTimer::singleShot(0, [button] {
      auto* window = qobject_cast<ExitConfirmWindow*>(QApplication::activeModalWidget());
      QVERIFY(window);
      QCOMPARE(window->windowTitle(), QStringLiteral("退出程序？"));
      QCOMPARE(window->size(), QSize(273, 163));
      QVERIFY(window->findChild<QLabel*>("ExitConfirmText")->text() == QStringLiteral("你是否确定退出程序！"));
      (button == QStringLiteral("确 定") ? window->ConfirmButton() : window->CancelButton())->click();
    });
    // ConfirmExit returns only after the button closes the window, and its result follows the
    // pressed button.
    QtDesktopServices real;
    QCOMPARE(real.ConfirmExit(m_window.get()), confirmed);
  }

  // The rows expect Escape to act as the third button (index 2) and Enter as the second (index 1).
  void choiceDialogButtons_data() {
    QTest::addColumn<QString>("press");  // a caption, or "Escape"
    QTest::addColumn<int>("chosen");
    QTest::newRow("first") << QStringLiteral("继续复制") << 0;
    QTest::newRow("middle") << QStringLiteral("重新开始") << 1;
    QTest::newRow("cancel") << QStringLiteral("取消") << 2;
    QTest::newRow("Escape") << QStringLiteral("Escape") << 2;
    QTest::newRow("Enter") << QStringLiteral("Enter") << 1;
  }

  // captions is filled inside the dialog's modal loop and read only after Choose returns.
  void choiceDialogButtons() {
    QFETCH(QString, press);
    QFETCH(int, chosen);
    QStringList captions;
    // Captured by reference: the lambda runs before Choose returns, while press and captions are
    // still alive.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
      QCOMPARE(box->text(), QStringLiteral("问题"));
      for (QAbstractButton* button : box->buttons()) captions << button->text();
      if (press == QStringLiteral("Escape") || press == QStringLiteral("Enter")) {
        QTest::keyClick(box, press == QStringLiteral("Escape") ? Qt::Key_Escape : Qt::Key_Return);
        return;
      }
      for (QAbstractButton* button : box->buttons())
        if (button->text() == press) button->click();
    });
    QtChoiceDialog dialog(m_window.get());
    // The last two values are the indices the rows expect for Escape (2) and Enter (1); the result
    // is the index of the button chosen.
    QCOMPARE(int(dialog.Choose({"问题", "提示", {"继续复制", "重新开始", "取消"}, 2, 1})), chosen);
    QStringList expected{"继续复制", "重新开始", "取消"};
    // Both lists are sorted because the order of QMessageBox::buttons() need not match the order
    // of the captions passed in.
    captions.sort();
    expected.sort();
    QCOMPARE(captions, expected);
  }

  // A list address with query parameters, to show that a refused exit keeps even the typed text
  // unchanged.
  void cancelledExitChangesNothing() {
    m_window->ShowSection(Section::List);
    Collect()->Address()->setText("http://list.example/?scid=1&x");
    m_window->show();
    m_desktop->exitAnswer = false;
    // A "no" answer: the question counts once, nothing ends, and the window, mode and address
    // stay.
    m_window->RequestExit();
    QCOMPARE(m_desktop->exitQuestions, 1);
    QVERIFY(m_desktop->endedWith.isEmpty());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->InputMode(), QStringLiteral("列表"));
    QCOMPARE(AddressText(), QStringLiteral("http://list.example/?scid=1&x"));
    m_desktop->exitAnswer = true;
    m_window->RequestExit();
    // Confirming ends the program through the desktop with exit code 0.
    QCOMPARE(m_desktop->endedWith, QList<int>{0});
  }

  // The window must be shown and active for the bar to take keyboard focus.
  void navigationByKeyboard() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    NavigationBar* bar = m_window->Navigation();
    QVERIFY(bar->focusPolicy() & Qt::TabFocus);
    bar->setFocus();
    QTRY_VERIFY(bar->hasFocus());
    // Arrow keys move Current from 1 to 3 without choosing, so the section stays Start.
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(bar->Current(), 3);
    QCOMPARE(m_window->CurrentSection(), Section::Start);  // moving chooses nothing
    // Return chooses the entry under Current, here List.
    QTest::keyClick(bar, Qt::Key_Return);
    QCOMPARE(m_window->CurrentSection(), Section::List);
    // Left moves back to 2, and Space chooses SingleItem just as Return does.
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Space);
    QCOMPARE(m_window->CurrentSection(), Section::SingleItem);
    QTest::keyClick(bar, Qt::Key_End);
    QCOMPARE(bar->Current(), 7);
    // Alt and the entry's number, from anywhere in the window.
    QCOMPARE(NavigationBar::ShortcutText(4), QStringLiteral("Alt+4"));
    // The shortcut is pressed in another widget to show it works window-wide, not only in the bar.
    Collect()->OutputPathBox()->setFocus();
    QTest::keyClick(Collect()->OutputPathBox(), Qt::Key_4, Qt::AltModifier);
    QCOMPARE(m_window->CurrentSection(), Section::Shop);
    // Alt+7 is the exit entry: it asks, and the selected entry stays 4 afterwards.
    QTest::keyClick(Collect()->OutputPathBox(), Qt::Key_7, Qt::AltModifier);
    QCOMPARE(m_desktop->exitQuestions, 1);
    QCOMPARE(bar->Selected(), 4);
  }

  void hintGivesWayToTypingAndPasting() {
    m_window->ShowSection(Section::Shop);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    AddressBox* box = Collect()->Address();
    QCOMPARE(box->text(), QStringLiteral("请输入店铺地址"));
    // Reached by keyboard, the cursor after the hint: typing replaces it.
    box->setFocus();
    // end(false) puts the cursor after the hint without selecting it, as happens when the box is
    // reached by keyboard.
    box->end(false);
    // The first typed character replaces the whole hint, so only the typed address remains.
    QTest::keyClicks(box, QStringLiteral("http://a/"));
    QCOMPARE(box->text(), QStringLiteral("http://a/"));
    // A paste after the hint replaces it too.
    box->setText(QStringLiteral("请输入店铺地址"));
    box->end(false);
    QApplication::clipboard()->setText(QStringLiteral("http://b/"));
    // Pasting at the end of the hint replaces the hint too, so the result is only the clipboard
    // text.
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("http://b/"));
    // An address that still begins with a hint loses it before use; a hint
    // alone is no address.
    box->setText(QStringLiteral("请输入店铺地址http://c/"));
    QCOMPARE(box->Address(), QStringLiteral("http://c/"));
    box->setText(QStringLiteral("请输入宝贝地址"));
    // A hint of another mode, on its own, also counts as no address: Address() returns an empty
    // string.
    QCOMPARE(box->Address(), QString());
    box->setText(QStringLiteral("http://d/"));
    QCOMPARE(box->Address(), QStringLiteral("http://d/"));
  }

  // Moving the window away from the origin keeps the dialog from passing by chance while it sits
  // at a default position.
  void questionsAndCompletionSitInTheMiddle() {
    m_window->move(40, 30);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The frame centre includes the title bar, and the dialog is compared against that same point.
    const QPoint middle = m_window->frameGeometry().center();
    QPoint boxMiddle;
    // Inside the modal loop the dialog already has its final position; its centre is recorded,
    // then reject closes it.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      boxMiddle = box->frameGeometry().center();
      box->reject();
    });
    QtChoiceDialog dialog(m_window.get());
    dialog.Choose({"问题", "提示", {"是", "否"}, 1, 0});
    // A manhattan distance of at most 4 px leaves room for rounding when the dialog is centred.
    QVERIFY2((boxMiddle - middle).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(boxMiddle.x()).arg(boxMiddle.y())));
    // Unlike the trigger button, ShowCompletion centres the completion window on the main window.
    m_window->ShowCompletion(3, 2, 1);
    CompletionWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<CompletionWindow*>(w); c && c->isVisible()) window = c;
    QVERIFY(window);
    QVERIFY((window->geometry().center() - middle).manhattanLength() <= 4);
    window->close();
  }

  void fileDialogsSpeakChinese() {
    // The file dialog below must show translated text, so the Qt translations are installed first
    // and checked on one known string.
    QVERIFY(InstallQtTranslations());
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("文件夹"));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile file(dir.path() + QStringLiteral("/list.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 20000 bytes gives the size column a multi-digit value in KiB to display.
    file.write(QByteArray(20000, 'x'));
    file.close();
    QStringList headers;
    int sizeWidth = 0, typeWidth = 0;
    // The dialog is inspected inside its modal loop: its "treeView" columns give the headers and
    // widths, and reject then ends it.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      QVERIFY(view);
      for (int c = 0; c < view->model()->columnCount(); ++c)
        headers << view->model()->headerData(c, Qt::Horizontal).toString();
      sizeWidth = view->columnWidth(1);
      typeWidth = view->columnWidth(2);
      dialog->reject();
    });
    QtDesktopServices real;
    // A rejected dialog makes ChooseOpenFile return an empty string.
    QCOMPARE(real.ChooseOpenFile(m_window.get(), QStringLiteral("宝贝列表文件(*.txt)"), QStringLiteral(".txt"), dir.path()),
             QString());
    QVERIFY2(!headers.contains(QStringLiteral("Size")) && !headers.contains(QStringLiteral("Type")),
             qPrintable(headers.join(',')));
    // "19.5 KiB" and "文件夹" are shown whole.
    const QFontMetrics metrics(m_window->font());
    // Column 1 must fit the formatted size plus 12 px, and column 2 the folder type name plus 12
    // px.
    QVERIFY(sizeWidth >= metrics.horizontalAdvance(QLocale().formattedDataSize(20000)) + 12);
    QVERIFY(typeWidth >= metrics.horizontalAdvance(QStringLiteral("文件夹")) + 12);
  }

  void closeFollowsTheTrayHost() {
    // The tray host comes and goes as the test says.
    bool trayHost = false;
    // The third argument is the probe for a tray host; here it reads trayHost, so the test decides
    // when a tray exists.
    TrayController tray(*m_window, nullptr, [&trayHost] { return trayHost; });
    // Install reads the probe once; later changes are seen only when FollowTrayHost is called.
    tray.Install();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // No tray: closing only minimises, so the window stays in the task bar.
    m_window->close();
    // Without a tray, close is turned into a minimise, and the footer mentions this.
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isMinimized());
    QVERIFY(m_window->findChild<QLabel*>("Footer")->text().contains(QStringLiteral("最小化")));
    m_window->BringForward();
    QVERIFY(!m_window->isMinimized());
    // A tray appears: closing hides the window in it.
    trayHost = true;
    // FollowTrayHost reads the probe again and shows the icon, after which close hides the window.
    tray.FollowTrayHost();
    QVERIFY(tray.Icon()->isVisible());
    m_window->close();
    QVERIFY(!m_window->isVisible());
    // The tray goes away while the window is in it: the window comes back
    // minimised instead of being lost.
    trayHost = false;
    // Losing the tray while the window is hidden brings the window back minimised, since hidden
    // with no tray it could not be reached.
    tray.FollowTrayHost();
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isMinimized());
    m_window->BringForward();
    m_window->close();
    QVERIFY(m_window->isMinimized());
  }

  void noTrayOnThisDesktop() {
    // The offscreen desktop has no tray host: the real probe says so.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    // Constructed without a probe, it uses QSystemTrayIcon's real check, which is false here.
    TrayController tray(*m_window);
    tray.Install();
    // TrayAvailable stays false, so close minimises instead of hiding.
    QVERIFY(!m_window->TrayAvailable());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->close();
    QVERIFY(m_window->isVisible());
  }

  void qtSpeaksChinese() {
    QVERIFY(InstallQtTranslations());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                             QDialogButtonBox::No);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
    QCOMPARE(QFileDialog::tr("Save As"), QStringLiteral("另存为"));
  }

  // Install sets the icon's tooltip to the window title, passed through TipFor.
  void trayCallback() {
    TrayController tray(*m_window);
    tray.Install();
    QCOMPARE(tray.Icon()->toolTip(), QStringLiteral("Varnel V2.12"));
    // Minimised and then hidden, so the double click has to restore both the visibility and the
    // normal state.
    m_window->showMinimized();
    m_window->hide();
    // Callback takes a raw event code; codes it does not handle leave the window as it is.
    tray.Callback(512);  // a mouse move: nothing
    QVERIFY(!m_window->isVisible());
    // The double click shows the window in the normal state, neither minimised nor maximised.
    tray.Callback(TrayController::kLeftDoubleClick);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
    QVERIFY(!m_window->isMaximized());
    // The right button opens "系统菜单" with "退出程序", which asks first.
    tray.Callback(TrayController::kRightButtonDown);
    QMenu* menu = tray.Menu();
    // The menu may appear only after the event loop runs, so the test polls for it.
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->title(), QStringLiteral("系统菜单"));
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("退出程序"));
    // Hidden before the trigger so that no popup is left open; triggering the action still goes
    // through the exit question.
    menu->hide();
    m_desktop->exitAnswer = false;
    // With a "no" answer the question is counted once, nothing ends and the window stays visible.
    menu->actions().first()->trigger();
    QCOMPARE(m_desktop->exitQuestions, 1);
    QVERIFY(m_desktop->endedWith.isEmpty());
    QVERIFY(m_window->isVisible());
  }

  void trayTipIsCut() {
    // ASCII text is cut to 127 characters, that is 127 bytes, one byte each.
    QCOMPARE(TrayController::TipFor(QString(200, 'a')).size(), 127);
    // Three-byte characters: 42 of them fill 126 bytes; the 43rd would not fit.
    QCOMPARE(TrayController::TipFor(QString(50, QChar(0x6d4b))).size(), 42);
    // Text within the limit passes through unchanged.
    QCOMPARE(TrayController::TipFor("Varnel V2.12"), QStringLiteral("Varnel V2.12"));
  }

  // Empty page addresses; the sign-in window checked below is opened by the sign-in button.
  void signInWindow() {
    m_window->SetPageAddresses({}, {}, {}, {}, {});
    // Queued before the click, so it fires inside the modal loop of the window the button opens,
    // checks it and closes it.
    QTimer::singleShot(0, [] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal);
      QCOMPARE(modal->objectName(), QStringLiteral("SignInWindow"));
      QCOMPARE(modal->windowTitle(), QStringLiteral("浏览器（在店铺采集不能列出宝贝的情况下，登陆一下即可列出）"));
      QCOMPARE(modal->size(), QSize(596, 471));
      QCOMPARE(modal->findChild<QLabel*>("SignInNote3")->text(), QStringLiteral("3.登陆成功后，关闭该窗口即可！"));
      modal->close();
    });
    // mouseClick returns only once the modal window has been closed by the timer.
    QTest::mouseClick(Collect()->SignInButton(), Qt::LeftButton);
  }
};

// Builds the test program's main for MainWindowTest with the macro from GuiTestSupport.h.
VARNEL_GUI_TEST_MAIN(MainWindowTest)
#include "main_window.moc"
