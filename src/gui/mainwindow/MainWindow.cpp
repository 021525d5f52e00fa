/*
 * Builds the fixed-size main window from four stacked bands (navigation bar, section banner with
 * its hint, hidden-tab page stack, footer) and switches pages when a navigation entry is chosen.
 * ShowSection maps each section to a page and updates the banner picture, selected entry and hint;
 * the three collect sections share one page and differ only in mode, caption and hint. The
 * Enter*State methods set which collect-page controls a copy run leaves usable, and m_copyLocked
 * mirrors them. Closing the window only hides or minimises it; the process ends only through
 * RequestExit.
 */
#include "gui/mainwindow/MainWindow.h"

#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectPage.h"
#include "gui/copy/CompletionWindow.h"
#include "gui/skin/Decoration.h"
#include "gui/platform/DesktopServices.h"
#include "gui/web/HelpPage.h"
#include "gui/mainwindow/NavigationBar.h"
#include "gui/options/OptionsPage.h"
#include "gui/web/SignInWindow.h"
#include "gui/web/StartPage.h"
#include "gui/web/WebSession.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

namespace varnel::gui {

namespace {

// The three bands are stacked from the top at these heights, and the footer takes what remains:
// 625 - (64 + 38 + 466) = 57 pixels.
constexpr int kTopBannerHeight = 64;
constexpr int kSectionBannerHeight = 38;
constexpr int kSectionTabsHeight = 466;

// The navigation captions in display order; the static list is built on first use and shared on
// every later call.
const QStringList& SectionCaptions() {
  static const QStringList captions = {
      QStringLiteral("开始页面"), QStringLiteral("单个采集"), QStringLiteral("列表采集"), QStringLiteral("店铺采集"),
      QStringLiteral("下载配置"), QStringLiteral("使用帮助"), QStringLiteral("退出系统"),
  };
  return captions;
}

}  // namespace

MainWindow::MainWindow(DesktopServices& services, WebSession& web, QWidget* parent)
    : CollectWindow(parent), m_services(services), m_web(web) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Varnel V2.12"));
  setWindowIcon(AppIcon());
  setFixedSize(kWidth, kHeight);
  // The build steps come before ConnectControls because it connects to the widgets they create;
  // EnterIdleState runs last, once the collect page exists.
  BuildNavigation();
  BuildSectionBanner();
  BuildSectionTabs();
  BuildFooter();
  ConnectControls();
  EnterIdleState();
}

void MainWindow::BuildNavigation() {
  m_navigation = new NavigationBar(this);
  m_navigation->setObjectName(QStringLiteral("NavigationBar"));
  m_navigation->setGeometry(0, 0, kWidth, kTopBannerHeight);
}

void MainWindow::BuildSectionBanner() {
  m_banner = new QLabel(this);
  m_banner->setObjectName(QStringLiteral("SectionBanner"));
  m_banner->setGeometry(0, kTopBannerHeight, kWidth, kSectionBannerHeight);
  // The banner opens on the Start picture, matching the default m_bannerSection.
  m_banner->setPixmap(SectionBannerPicture(Section::Start, m_banner->size()));
  m_modeHint = new QLabel(m_banner);
  m_modeHint->setObjectName(QStringLiteral("ModeHintLabel"));
  // The hint is a child of the banner, so it is drawn over the banner picture, 48 pixels in from
  // the left.
  m_modeHint->setGeometry(48, 0, 528, kSectionBannerHeight);
  m_modeHint->setWordWrap(true);
}

void MainWindow::BuildSectionTabs() {
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("SectionTabs"));
  m_tabs->setGeometry(0, kTopBannerHeight + kSectionBannerHeight, kWidth, kSectionTabsHeight);
  // The navigation bar switches the pages; a second row of tabs would let the
  // user reach the collect page without choosing a mode.
  m_tabs->tabBar()->hide();
  // The pages are added in the order of the Page enum, because ShowSection selects them with
  // setCurrentIndex(int(Page::...)).
  m_start = new StartPage(m_web);
  m_collect = new CollectPage;
  m_options = new OptionsPage;
  m_help = new HelpPage(m_web);
  m_tabs->addTab(m_start, QStringLiteral("开始"));
  m_tabs->addTab(m_collect, QStringLiteral("采集"));
  m_tabs->addTab(m_options, QStringLiteral("配置"));
  m_tabs->addTab(m_help, QStringLiteral("帮助"));
}

void MainWindow::BuildFooter() {
  m_footer = new QLabel(this);
  m_footer->setObjectName(QStringLiteral("Footer"));
  const int top = kTopBannerHeight + kSectionBannerHeight + kSectionTabsHeight;
  m_footer->setGeometry(0, top, kWidth, kHeight - top);
  // The footer text is set from the current m_trayAvailable value, which is true by default.
  SetTrayAvailable(m_trayAvailable);
}

void MainWindow::SetTrayAvailable(bool available) {
  m_trayAvailable = available;
  m_footer->setText(
      available ? QStringLiteral("  Varnel V2.12    关闭窗口后程序在系统托盘中继续运行，双击托盘图标可再次打开。")
                : QStringLiteral("  Varnel V2.12    关闭窗口后程序最小化到任务栏中继续运行。"));
}

void MainWindow::BringForward() {
  // showNormal comes first so that a hidden or minimised window is restored before it is raised
  // and activated.
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::ConnectControls() {
  connect(m_navigation, &NavigationBar::EntryChosen, this, [this](int entry) {
    // An entry that maps to no section is ignored.
    if (const std::optional<Section> section = SectionOfEntry(entry)) ShowSection(*section);
  });
  connect(m_collect->SignInButton(), &QPushButton::clicked, this, &MainWindow::OpenSignInWindow);
  // The sample address is whatever SetPageAddresses last stored, so it stays empty until that
  // call.
  connect(m_collect->DemoButton(), &QPushButton::clicked, this,
          [this] { m_collect->Address()->setText(m_sampleShopUrl); });
  connect(m_collect->CompletionTrigger(), &QPushButton::clicked, this, &MainWindow::OpenCompletionWindow);
  connect(m_start, &StartPage::SupportChosen, this, [this] { m_services.OpenWebPage(m_supportChatUrl); });
}

void MainWindow::PopulateNavigation() { m_navigation->Populate(SectionCaptions()); }

void MainWindow::ShowSection(Section section) {
  switch (section) {
    case Section::SingleItem:
      SetCollectMode(QStringLiteral("单品"), QStringLiteral("宝贝地址："),
                     QStringLiteral("【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"));
      break;
    case Section::List:
      SetCollectMode(QStringLiteral("列表"), QStringLiteral("列表地址："),
                     QStringLiteral("【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"));
      break;
    case Section::Shop:
      SetCollectMode(QStringLiteral("店铺"), QStringLiteral("店铺地址："),
                     QStringLiteral("【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集"));
      break;
    case Section::Start:
      m_modeHint->clear();
      m_tabs->setCurrentIndex(int(Page::Start));
      break;
    case Section::Options:
      m_modeHint->setText(QStringLiteral("可以对采集的一些信息进行设置"));
      m_tabs->setCurrentIndex(int(Page::Options));
      break;
    case Section::Help:
      m_modeHint->clear();
      m_tabs->setCurrentIndex(int(Page::Help));
      break;
    // Exit returns before the updates below, so the banner, the selected entry and SectionShown
    // stay as they were whether or not the user confirms.
    case Section::Exit:
      RequestExit();
      return;
  }
  m_bannerSection = section;
  m_navigation->SetSelected(EntryOf(section));
  m_banner->setPixmap(SectionBannerPicture(section, m_banner->size()));
  emit SectionShown(section);
}

void MainWindow::SetCollectMode(const QString& mode, const QString& caption, const QString& hint) {
  m_modeHint->setText(hint);
  m_collect->AddressCaptionLabel()->setText(caption);
  // Choosing the current mode again keeps what the box holds; another mode
  // replaces it, a typed address included, with the new hint.
  if (m_inputMode != mode) m_collect->Address()->setText(AddressBox::HintFor(mode));
  // The mode is recorded after the comparison above, so a later call with the same mode keeps what
  // the box holds.
  m_inputMode = mode;
  m_collect->Address()->SetInputMode(mode);
  m_tabs->setCurrentIndex(int(Page::Collect));
}

void MainWindow::SetCollectControlsEnabled(bool enabled) {
  // Generate, pause and stop are left out of this list because each state sets them on its own.
  for (QWidget* w : {static_cast<QWidget*>(m_collect->AddButton()), static_cast<QWidget*>(m_collect->ImportButton()),
                     static_cast<QWidget*>(m_collect->ChangeButton()), static_cast<QWidget*>(m_collect->DeleteButton()),
                     static_cast<QWidget*>(m_collect->ClearButton()), static_cast<QWidget*>(m_collect->ItemList())})
    w->setEnabled(enabled);
}

void MainWindow::EnterIdleState() {
  m_copyLocked = false;
  m_collect->GenerateButton()->setEnabled(true);
  m_collect->PauseButton()->setEnabled(false);
  m_collect->StopButton()->setEnabled(false);
  SetCollectControlsEnabled(true);
}

void MainWindow::EnterRunningState() {
  m_copyLocked = true;
  m_collect->GenerateButton()->setEnabled(false);
  m_collect->PauseButton()->setEnabled(true);
  m_collect->StopButton()->setEnabled(true);
  SetCollectControlsEnabled(false);
}

void MainWindow::EnterStoppedState() {
  // At once only what cannot disturb the workers still on their way out:
  // rows added at the end and another output path. The list, the buttons
  // that change it and "生成数据包" follow when the workers have left.
  m_copyLocked = false;
  m_collect->PauseButton()->setEnabled(false);
  m_collect->StopButton()->setEnabled(false);
  m_collect->AddButton()->setEnabled(true);
  m_collect->ChangeButton()->setEnabled(true);
}

void MainWindow::SetPageAddresses(const QString& newsPageUrl, const QString& helpPageUrl, const QString& signInPageUrl,
                                  const QString& supportChatUrl, const QString& sampleShopUrl) {
  // The three addresses are stored for later clicks, while the news and help pages load at once.
  m_signInPageUrl = signInPageUrl;
  m_supportChatUrl = supportChatUrl;
  m_sampleShopUrl = sampleShopUrl;
  m_start->ShowNews(newsPageUrl);
  m_help->ShowHelp(helpPageUrl);
}

void MainWindow::SetCompletionTotals(long long totalRows, long long copiedCount, long long failedCount) {
  // Kept in the order total, copied, failed, which is the order OpenCompletionWindow passes them.
  m_totals[0] = totalRows;
  m_totals[1] = copiedCount;
  m_totals[2] = failedCount;
}

void MainWindow::ShowCompletion(long long totalRows, long long copiedCount, long long failedCount) {
  SetCompletionTotals(totalRows, copiedCount, failedCount);
  OpenCompletionWindow();
}

void MainWindow::SetProgress(long long done, long long total, const QString& caption) {
  QProgressBar* bar = m_collect->Progress();
  // A total of 0 or below empties the bar through the page instead of setting a range of zero
  // width.
  if (total <= 0) {
    m_collect->ClearProgress();
    return;
  }
  bar->setRange(0, int(total));
  // done is clamped to total, so done = 12 with total = 10 shows a full bar.
  bar->setValue(int(std::min(done, total)));
  bar->setFormat(caption);
}

void MainWindow::OpenCompletionWindow() {
  auto* window = new CompletionWindow(m_totals[0], m_totals[1], m_totals[2]);
  // The window is placed over the main window only when that window is on screen; otherwise it
  // keeps its own position.
  if (isVisible() && !isMinimized()) window->move(CompletionWindow::PlaceOver(frameGeometry()));
  window->show();
}

void MainWindow::RequestExit() {
  // EndProcess runs only after the user confirms; a cancel leaves everything as it was.
  if (m_services.ConfirmExit(this)) m_services.EndProcess(0);
}

void MainWindow::OpenSignInWindow() {
  // The sign-in window is modal and lives on the stack, so it is destroyed when exec returns.
  SignInWindow window(m_web.Profile(), m_signInPageUrl, this);
  window.exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close is ignored so that the window is never actually closed: it hides when there is a
  // tray icon and minimises otherwise, and the program keeps running.
  event->ignore();
  if (m_trayAvailable)
    hide();
  else
    showMinimized();
}

}  // namespace varnel::gui
