// The desktop program: starts the windows, runs the start-up sequence and
// the event loop until the user confirms the exit.

#include "gui/mainwindow/MainWindow.h"
#include "app/ProgramSetup.h"
#include "app/SingleInstance.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
  using namespace varnel::gui;
  ProgramOptions options = ParseProgramOptions(argc, argv);
  if (options.help) {
    std::fputs(qUtf8Printable(ProgramUsage()), stdout);
    return 0;
  }
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "varnel: %s\n%s", qUtf8Printable(options.error), qUtf8Printable(ProgramUsage()));
    return 2;
  }
  PrepareQuietEnvironment(options.verbose);
  std::unique_ptr<QApplication> app = MakeDesktopApplication(argc, argv);

  // A second start with the same run directory brings the running window
  // forward instead of starting again.
  options.runDirectory = ResolveProgramRunDirectory(options);
  SingleInstance instance(options.runDirectory);
  if (!instance.Claim()) {
    if (instance.AskRunningToShow()) return 0;
    std::fprintf(stderr, "varnel: another Varnel holds the run directory %s but does not answer\n",
                 qPrintable(options.runDirectory));
    return 1;
  }

  DressDesktopApplication(*app);

  ProgramContext context(options);
  // Without the preset the program cannot work: the message said why, and
  // so did stderr; a failed start is no success.
  if (!context.Start()) return 1;
  // Asked for during the start-up, the window shows at its end anyway.
  QObject::connect(&instance, &SingleInstance::ShowRequested, &context.Window(), &MainWindow::BringForward);
  const int status = app->exec();
  // "确 定" ends the program at once: a copy run still going is not waited
  // for, and files already written stay as they are.
  context.PrepareExit();
  instance.Release();
  std::fflush(nullptr);
  std::_Exit(status);
}
