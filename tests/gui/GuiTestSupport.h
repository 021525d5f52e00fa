#pragma once
// Stand-ins for the desktop in the window tests: message boxes are recorded,
// file dialogs and the exit question are answered from what the test put in.

#include "gui/platform/DesktopServices.h"

#include <QPair>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnel::gui {
class CompletionWindow;
}

namespace varnel::gui::test {

class FakeDesktop : public DesktopServices {
 public:
  void ShowMessage(QWidget* parent, const QString& text, const QString& title) override;
  bool AskYesNo(QWidget* parent, const QString& text, const QString& title) override;
  QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                         const QString& directory) override;
  QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                         const QString& directory) override;
  void SetClipboardText(const QString& text) override { clipboard = text; }
  bool OpenWebPage(const QString& address) override;
  bool OpenLocalFile(const QString& path) override;
  bool ConfirmExit(QWidget* parent) override;
  void EndProcess(int status) override { endedWith.append(status); }

  QList<QPair<QString, QString>> messages;   // (text, title)
  QList<QPair<QString, QString>> questions;  // (text, title)
  bool questionAnswer = false;
  QQueue<QString> fileAnswers;  // each dialog takes the next; empty = cancel
  QStringList dialogFilters;
  QStringList dialogDirectories;
  QString clipboard;
  QStringList openedPages;
  QStringList openedFiles;
  bool openSucceeds = true;  // false: no program can open anything
  bool exitAnswer = false;
  int exitQuestions = 0;
  QList<int> endedWith;
  std::function<void()> onMessage;  // runs inside ShowMessage (e.g. to check a state)
};

// The environment every GUI test needs before QApplication exists.
void PrepareGuiTestEnvironment();

// The completion window the copy run opened, when one is showing.
CompletionWindow* VisibleCompletionWindow();
void CloseCompletionWindows();

}  // namespace varnel::gui::test

// A main that prepares the environment and runs one Qt Test class.
#define VARNEL_GUI_TEST_MAIN(TestClass)                         \
  int main(int argc, char** argv) {                             \
    varnel::gui::test::PrepareGuiTestEnvironment();             \
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
    QApplication app(argc, argv);                               \
    app.setAttribute(Qt::AA_Use96Dpi, true);                    \
    TestClass tc;                                               \
    QTEST_SET_MAIN_SOURCE_PATH                                  \
    return QTest::qExec(&tc, argc, argv);                       \
  }

#include "app/MainController.h"
#include "gui/mainwindow/MainWindow.h"

#include "RecordingPorts.h"

#include <QTemporaryDir>

#include <memory>

namespace varnel::gui {
class WebSession;
}

namespace varnel::gui::test {

// A main window with its controllers over a fresh run directory, answered by
// a FakeDesktop (its questions with a few answers by ScriptedChoices), with
// `service` as the service settings read at start. The web session is shared
// for the life of the test program.
class WindowFixture {
 public:
  explicit WindowFixture(listing::ItemPageFetch fetchItemPage = {}, settings::ServiceSettings service = {});
  ~WindowFixture();
  static WebSession& SharedWeb();
  static void ReleaseSharedWeb();

  QTemporaryDir runDir;
  FakeDesktop desktop;
  fakes::ScriptedChoices choices;
  AppState state;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<MainController> controller;
};

// A window ready to copy against the market-sim at `baseUrl` (its gateway on
// `port`): the sim's credentials loaded, the stored options read, the
// default output path set. `requestTimeLimit` 0 keeps the default.
std::unique_ptr<WindowFixture> CopyWindow(const std::string& baseUrl, int port, int requestTimeLimit = 0);

}  // namespace varnel::gui::test
