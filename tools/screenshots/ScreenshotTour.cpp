/*
 * Drives the main window the way a user would, by clicking its own buttons and switching sections.
 * It saves each state through Save, which shows and raises the widget, lets the event loop run for
 * 600 ms, and grabs it to <folder>/<name>.png. The sample shop is filled in first so the later
 * pages have content. The small windows are built on the stack afterwards. The returned list holds
 * only the names that saved.
 */
#include "ScreenshotTour.h"

#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectPage.h"
#include "gui/copy/CompletionWindow.h"
#include "gui/platform/ExitConfirmWindow.h"
#include "gui/mainwindow/MainWindow.h"
#include "gui/web/SignInWindow.h"
#include "gui/mainwindow/StartupWindow.h"
#include "gui/web/WebSession.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

namespace varnel::gui {

namespace {

// A nested event loop lets painting, layout and timers run for ms milliseconds while the caller
// waits.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Save(QWidget& widget, const QString& folder, const QString& name, QStringList& written) {
  widget.show();
  widget.raise();
  Settle(600);
  // grab renders the widget itself, not the screen, so overlapping windows do not show in the
  // picture.
  const bool ok = widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  if (ok) written << name;
  return ok;
}

}  // namespace

QStringList TakeScreenshots(MainWindow& window, const QString& folder, const QString& shopAddress) {
  // The result is ignored; if the folder cannot be made, each save fails and its name is left out.
  QDir().mkpath(folder);
  QStringList written;
  const struct {
    Section section;
    const char* name;
  } sections[] = {{Section::Start, "main-start"},
                  {Section::Shop, "main-collect-shop"},
                  {Section::Options, "main-options"},
                  {Section::Help, "main-help"}};
  window.show();
  // The sample shop, when one is set, fills the list first.
  window.ShowSection(Section::Shop);
  window.Collect()->DemoButton()->click();
  // Adds only when the demo button put an address into the box.
  if (!window.Collect()->Address()->text().isEmpty()) window.Collect()->AddButton()->click();
  for (const auto& s : sections) {
    window.ShowSection(s.section);
    Save(window, folder, QString::fromLatin1(s.name), written);
  }
  window.ShowSection(Section::Shop);
  // Index 1 is captured as the activity log; switching back to 0 restores the list.
  window.Collect()->ListTabs()->setCurrentIndex(1);
  Save(window, folder, QStringLiteral("main-activity-log"), written);
  window.Collect()->ListTabs()->setCurrentIndex(0);

  if (!shopAddress.isEmpty()) {
    // Another layout through the window, into an empty list.
    window.Collect()->ClearButton()->click();
    window.Collect()->Address()->setText(shopAddress);
    window.Collect()->AddButton()->click();
    const QString shop = QUrl(shopAddress).host().section(QLatin1Char('.'), 0, 0);
    Save(window, folder, QStringLiteral("main-collect-") + shop, written);
  }

  StartupWindow startup;
  startup.SetStatus(QStringLiteral("正在加载预定信息--"));
  startup.SetProgress(65);
  Save(startup, folder, QStringLiteral("startup-window"), written);

  ExitConfirmWindow exitWindow(&window);
  Save(exitWindow, folder, QStringLiteral("exit-confirm-window"), written);
  exitWindow.hide();

  SignInWindow signIn(window.Web().Profile(), QString(), &window);
  Save(signIn, folder, QStringLiteral("sign-in-window"), written);
  signIn.hide();

  CompletionWindow completion(12, 11, 1);
  Save(completion, folder, QStringLiteral("completion-window"), written);
  return written;
}

}  // namespace varnel::gui
