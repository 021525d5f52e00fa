// varnel-screenshots: starts the program as varnel does (same run directory,
// same start-up), then saves a picture of each page and small window.
//   varnel-screenshots [--run-dir DIR] --out FOLDER

#include "Decoration.h"
#include "ProgramSetup.h"
#include "ScreenshotTour.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
  using namespace varnel::gui;
  QString out = QStringLiteral("screenshots");
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--out")) out = QString::fromLocal8Bit(argv[i + 1]);
  const ProgramOptions options = ParseProgramOptions(argc, argv);
  PrepareWebEngineEnvironment();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("varnel"));
  QApplication::setQuitOnLastWindowClosed(false);
  ApplySkin(app);
  ProgramContext context(options);
  if (!context.Start()) return 1;
  const QStringList written = TakeScreenshots(context.Window(), out);
  for (const QString& name : written) std::printf("%s/%s.png\n", qPrintable(out), qPrintable(name));
  return written.isEmpty() ? 1 : 0;
}
