// The desktop program: starts the windows, runs the start-up sequence and
// the event loop until the user confirms the exit.

#include "DesktopServices.h"
#include "Decoration.h"
#include "MainWindow.h"
#include "StartupSequence.h"
#include "TrayController.h"
#include "WebSession.h"
#include "ProgramSetup.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  using namespace varnel::gui;
  const ProgramOptions options = ParseProgramOptions(argc, argv);
  PrepareWebEngineEnvironment();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("varnel"));
  QApplication::setQuitOnLastWindowClosed(false);
  ApplySkin(app);

  ProgramContext context(options);
  if (!context.Start()) return 0;
  const int status = app.exec();
  // "确 定" ends the program at once: a copy run still going is not waited
  // for, and files already written stay as they are.
  context.PrepareExit();
  std::fflush(nullptr);
  std::_Exit(status);
}
