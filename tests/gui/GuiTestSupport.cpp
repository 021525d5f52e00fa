#include "GuiTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

#include "gui/copy/CompletionWindow.h"
#include "core/net/XmlHttpFetch.h"
#include "core/preset/CredentialPool.h"
#include "app/ProgramSetup.h"
#include "gui/web/WebSession.h"

#include <QtGlobal>

namespace varnel::gui::test {

void FakeDesktop::ShowMessage(QWidget*, const QString& text, const QString& title) {
  messages.append({text, title});
  // The message is recorded before onMessage runs, so a check inside it already sees this message.
  if (onMessage) onMessage();
}

bool FakeDesktop::AskYesNo(QWidget*, const QString& text, const QString& title) {
  questions.append({text, title});
  return questionAnswer;
}

QString FakeDesktop::ChooseOpenFile(QWidget*, const QString& filter, const QString&, const QString& directory) {
  dialogFilters << filter;
  dialogDirectories << directory;
  // The open and save dialogs share one queue, so answers are queued in the order the dialogs
  // open; an empty queue gives an empty string, read as cancel.
  return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString FakeDesktop::ChooseSaveFile(QWidget*, const QString& filter, const QString&, const QString& directory) {
  dialogFilters << filter;
  dialogDirectories << directory;
  return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

bool FakeDesktop::OpenWebPage(const QString& address) {
  openedPages << address;
  return openSucceeds;
}

bool FakeDesktop::OpenLocalFile(const QString& path) {
  openedFiles << path;
  return openSucceeds;
}

bool FakeDesktop::ConfirmExit(QWidget*) {
  ++exitQuestions;
  return exitAnswer;
}

void PrepareGuiTestEnvironment() {
  // Each variable is set only when absent, so a value given from outside wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  PrepareWebEngineEnvironment();  // as the program does
  // The tests keep their cookies to themselves: never the user's cookie
  // store, nor that of another test program running at the same time.
  if (!qEnvironmentVariableIsSet("VARNEL_COOKIE_FILE")) {
    // Static, so the lambda passed to atexit can use the path without capturing it; the process ID
    // keeps test programs apart.
    static const QByteArray path =
        QDir::temp()
            .filePath(QStringLiteral("varnel-gui-test-%1-cookies.txt").arg(QCoreApplication::applicationPid()))
            .toLocal8Bit();
    // Removed first so no leftover file seeds the cookies of this run.
    QFile::remove(QString::fromLocal8Bit(path));
    qputenv("VARNEL_COOKIE_FILE", path);
    std::atexit([] { QFile::remove(QString::fromLocal8Bit(path)); });
  }
}

namespace {
std::unique_ptr<WebSession>& Web() {
  // Held until ReleaseSharedWeb resets it or the program ends.
  static std::unique_ptr<WebSession> web;
  return web;
}
}  // namespace

WebSession& WindowFixture::SharedWeb() {
  if (!Web()) Web() = std::make_unique<WebSession>();
  return *Web();
}

void WindowFixture::ReleaseSharedWeb() { Web().reset(); }

WindowFixture::WindowFixture(listing::ItemPageFetch fetchItemPage, settings::ServiceSettings service) {
  state.runDirectory = runDir.path().toStdString();
  state.service = std::move(service);
  // The controller takes the window by reference, so the window comes first.
  window = std::make_unique<MainWindow>(desktop, SharedWeb());
  window->PopulateNavigation();
  controller = std::make_unique<MainController>(*window, state, std::move(fetchItemPage), &choices);
}

WindowFixture::~WindowFixture() {
  // The controller goes first because it refers to the window.
  controller.reset();
  window.reset();
}

std::unique_ptr<WindowFixture> CopyWindow(const std::string& baseUrl, int port, int requestTimeLimit) {
  settings::ServiceSettings service;
  service.securityCheckHost = "sec.localhost";
  service.openApiGatewayHost = "127.0.0.1:" + std::to_string(port);
  // A limit of zero or below keeps the ServiceSettings default.
  if (requestTimeLimit > 0) service.requestTimeLimit = requestTimeLimit;
  auto f = std::make_unique<WindowFixture>(listing::ItemPageFetch{}, service);
  f->state.credentials =
      preset::LoadCredentialPool(baseUrl, 3, [](const std::string& url) { return net::XmlHttpFetch(url); });
  f->controller->LoadOptions();
  f->controller->SetDefaultOutputPath();
  return f;
}

CompletionWindow* VisibleCompletionWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<CompletionWindow*>(w); c && c->isVisible()) return c;
  return nullptr;
}

void CloseCompletionWindows() {
  // Every completion window is closed, visible or not.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<CompletionWindow*>(w)) w->close();
}

}  // namespace varnel::gui::test
