#pragma once
// The main window: the navigation bar, the section banner with its hint and
// the four section pages. ShowSection is the only writer of the input mode,
// the mode hint and the address caption.

#include <QString>
#include <QWidget>

#include "gui/collect/CollectWindow.h"
#include "gui/skin/Section.h"

class QLabel;
class QTabWidget;

namespace varnel::gui {

class CollectPage;
class DesktopServices;
class HelpPage;
class NavigationBar;
class OptionsPage;
class StartPage;
class WebSession;

// The pages of SectionTabs, in their order.
enum class Page { Start = 0, Collect = 1, Options = 2, Help = 3 };

class MainWindow : public CollectWindow {
  Q_OBJECT
 public:
  static constexpr int kWidth = 703;
  static constexpr int kHeight = 625;

  MainWindow(DesktopServices& services, WebSession& web, QWidget* parent = nullptr);

  void ShowSection(Section section);
  void PopulateNavigation();
  QString InputMode() const override { return m_inputMode; }
  Section CurrentSection() const { return m_bannerSection; }

  // The enabled states that follow a copy run.
  void EnterIdleState() override;
  void EnterRunningState() override;
  void EnterStoppedState() override;
  // True from the start of a copy run until it ends or is stopped.
  bool CopyLocked() const override { return m_copyLocked; }

  // What the windows show from the service settings.
  void SetPageAddresses(const QString& newsPageUrl, const QString& helpPageUrl, const QString& signInPageUrl,
                        const QString& supportChatUrl, const QString& sampleShopUrl);

  // The totals that the next press of the completion trigger shows.
  void SetCompletionTotals(long long totalRows, long long copiedCount, long long failedCount);
  // Opens the completion window with the totals of a finished copy run.
  void ShowCompletion(long long totalRows, long long copiedCount, long long failedCount) override;
  // Progress of long work in the collect page: done of total (a total of 0
  // empties the bar).
  void SetProgress(long long done, long long total, const QString& caption) override;

  // The exit confirmation; "确 定" ends the process.
  void RequestExit();
  void OpenSignInWindow();
  // Without a tray icon a closed window is only minimised, so it can be found again.
  void SetTrayAvailable(bool available);
  bool TrayAvailable() const { return m_trayAvailable; }
  // Shows the window, restored and in front (the tray icon's double click, a
  // second start of the program).
  void BringForward();

  NavigationBar* Navigation() const { return m_navigation; }
  QLabel* SectionBanner() const { return m_banner; }
  QLabel* ModeHintLabel() const { return m_modeHint; }
  QTabWidget* SectionTabs() const { return m_tabs; }
  StartPage* Start() const { return m_start; }
  CollectPage* Collect() const override { return m_collect; }
  OptionsPage* Options() const { return m_options; }
  HelpPage* Help() const { return m_help; }
  DesktopServices& Services() const override { return m_services; }
  WebSession& Web() const override { return m_web; }

 signals:
  void SectionShown(varnel::gui::Section section);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildNavigation();
  void BuildSectionBanner();
  void BuildSectionTabs();
  void BuildFooter();
  void ConnectControls();
  void SetCollectMode(const QString& mode, const QString& caption, const QString& hint);
  void SetCollectControlsEnabled(bool enabled);
  void OpenCompletionWindow();

  DesktopServices& m_services;
  WebSession& m_web;
  NavigationBar* m_navigation = nullptr;
  QLabel* m_banner = nullptr;
  QLabel* m_modeHint = nullptr;
  QTabWidget* m_tabs = nullptr;
  StartPage* m_start = nullptr;
  CollectPage* m_collect = nullptr;
  OptionsPage* m_options = nullptr;
  HelpPage* m_help = nullptr;
  QLabel* m_footer = nullptr;
  QString m_inputMode;
  Section m_bannerSection = Section::Start;
  QString m_signInPageUrl;
  QString m_supportChatUrl;
  QString m_sampleShopUrl;
  long long m_totals[3] = {0, 0, 0};
  bool m_trayAvailable = true;
  bool m_copyLocked = false;
};

}  // namespace varnel::gui
