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
  return app.exec();
}
