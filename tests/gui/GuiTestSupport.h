#pragma once
// Stand-ins for the desktop in the window tests: message boxes are recorded,
// file dialogs and the exit question are answered from what the test put in.

#include "DesktopServices.h"

#include <QPair>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnel::gui::test {

class FakeDesktop : public DesktopServices {
 public:
  void ShowMessage(QWidget* parent, const QString& text, const QString& title) override;
  QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  void SetClipboardText(const QString& text) override { clipboard = text; }
  bool OpenWebPage(const QString& address) override;
  bool OpenLocalFile(const QString& path) override;
  bool ConfirmExit(QWidget* parent) override;
  void EndProcess(int status) override { endedWith.append(status); }

  QList<QPair<QString, QString>> messages;  // (text, title)
  QQueue<QString> fileAnswers;              // each dialog takes the next; empty = cancel
  QStringList dialogFilters;
  QString clipboard;
  QStringList openedPages;
  QStringList openedFiles;
  bool exitAnswer = false;
  int exitQuestions = 0;
  QList<int> endedWith;
  std::function<void()> onMessage;  // runs inside ShowMessage (e.g. to check a state)
};

// The environment every GUI test needs before QApplication exists.
void PrepareGuiTestEnvironment();

}  // namespace varnel::gui::test

// A main that prepares the environment and runs one Qt Test class.
#define VARNEL_GUI_TEST_MAIN(TestClass)                                  \
  int main(int argc, char** argv) {                                      \
    varnel::gui::test::PrepareGuiTestEnvironment();                      \
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);          \
    QApplication app(argc, argv);                                        \
    app.setAttribute(Qt::AA_Use96Dpi, true);                             \
    TestClass tc;                                                        \
    QTEST_SET_MAIN_SOURCE_PATH                                           \
    return QTest::qExec(&tc, argc, argv);                                \
  }
