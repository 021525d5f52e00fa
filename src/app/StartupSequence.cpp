/*
 * Runs the start-up between main-window creation and its first showing. Each status and percentage
 * is both recorded in a history list and passed to a StartupWindow, so Status and Progress need
 * that window, which exists only inside Run. The injected Steps supply the program-specific work,
 * and the credential-pool step decides the outcome. Fewer than one credential shows the failure,
 * drops the start-up window and returns false. Otherwise the main window is dressed and shown,
 * then housekeeping starts.
 */
#include "app/StartupSequence.h"

#include "gui/skin/Decoration.h"
#include "gui/platform/DesktopServices.h"
#include "gui/web/HelpPage.h"
#include "gui/mainwindow/MainWindow.h"
#include "app/ProcessHousekeeping.h"
#include "gui/web/StartPage.h"
#include "app/StartupMark.h"
#include "gui/mainwindow/StartupWindow.h"
#include "gui/mainwindow/TrayController.h"

#include "core/preset/CredentialPool.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

namespace varnel::gui {

const char* const StartupSequence::kPresetFailure = preset::kPresetFailure;

StartupSequence::StartupSequence(MainWindow& window, TrayController& tray, DesktopServices& services, Steps steps)
    : m_window(window), m_tray(tray), m_services(services), m_steps(std::move(steps)) {}

StartupSequence::~StartupSequence() = default;

void StartupSequence::Status(const QString& text) {
  m_statuses << text;
  m_startupWindow->SetStatus(text);
}

void StartupSequence::Progress(int percent) {
  m_progress << percent;
  m_startupWindow->SetProgress(percent);
}

// A nested event loop, not a sleep, so the 100% bar stays painted; input and other events are
// still handled during the wait.
void StartupSequence::Pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool StartupSequence::Run() {
  m_startupWindow = std::make_unique<StartupWindow>();
  m_startupWindow->show();
  Status(QStringLiteral("正在连接服务器--"));
  // Lets the start-up window paint before the pool load, which may block for a while.
  QApplication::processEvents();
  Progress(25);
  m_window.hide();
  Progress(35);
  Progress(50);
  m_window.Help()->SetViewHeight(440);
  Status(QStringLiteral("正在加载软件功能模块--"));
  Status(QStringLiteral("正在加载预定信息--"));
  Progress(65);

  // An unset step counts as an empty pool, so the start then fails.
  const int poolSize = m_steps.loadCredentialPool ? m_steps.loadCredentialPool() : 0;
  if (poolSize < 1) {
    // The status shows the failure; the message says why under it.
    const QString failure = QString::fromUtf8(kPresetFailure);
    Status(failure);
    const std::string why = m_steps.whyNoCredential ? m_steps.whyNoCredential() : std::string();
    m_services.ShowMessage(m_startupWindow.get(), QString::fromStdString(preset::PresetFailureMessage(why)),
                           QStringLiteral("提示"));
    m_startupWindow.reset();
    return false;
  }

  m_window.SectionBanner()->setPixmap(SectionBannerPicture(Section::Start, m_window.SectionBanner()->size()));
  m_window.Start()->SetSupportPicture(SupportPicture());
  if (m_steps.setDefaultOutputPath) m_steps.setDefaultOutputPath();
  Progress(85);
  m_window.PopulateNavigation();
  if (m_steps.loadOptions) m_steps.loadOptions();
  m_tray.Install();
  Progress(100);
  Pause(m_pauseMs);
  m_startupWindow.reset();
  // Placed before show() so the window's first paint is caught.
  StartupMark::Watch(&m_window);
  m_window.show();
  if (m_steps.offerUnfinishedRun) m_steps.offerUnfinishedRun();

  m_trimTimer = std::make_unique<MemoryTrimTimer>();
  m_trimTimer->Start();
  if (m_pinProcess) PinToFirstProcessor();
  return true;
}

}  // namespace varnel::gui
