// varnel-screenshots: starts the program as varnel does (same run directory,
// same start-up), then saves a picture of each page and small window.
//   varnel-screenshots [--run-dir DIR] --out FOLDER [--collect SHOP_ADDRESS]

#include "app/ProgramSetup.h"
#include "ScreenshotTour.h"

#include "gui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <memory>

namespace {

// Resident memory of this process in KiB (VmRSS), 0 when unknown.
long ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
  const auto match = rss.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLong() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnel::gui;
  QElapsedTimer sinceStart;
  sinceStart.start();
  QString out = QStringLiteral("screenshots");
  QString shop;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--out")) out = QString::fromLocal8Bit(argv[i + 1]);
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--collect")) shop = QString::fromLocal8Bit(argv[i + 1]);
  }
  const ProgramOptions options = ParseProgramOptions(argc, argv);
  std::unique_ptr<QApplication> app = MakeDesktopApplication(argc, argv);
  DressDesktopApplication(*app);
  ProgramContext context(options);
  if (!context.Start()) return 1;
  // The figures of a start: time until the main window is shown (the 300 ms
  // pause of the start-up included) and the resident memory once it is idle.
  std::fprintf(stderr, "main window shown after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
  {
    QEventLoop idle;
    QTimer::singleShot(5000, &idle, &QEventLoop::quit);
    idle.exec();
  }
  std::fprintf(stderr, "idle resident memory %ld KiB\n", ResidentKiB());
  const QStringList written = TakeScreenshots(context.Window(), out, shop);
  for (const QString& name : written) std::printf("%s/%s.png\n", qPrintable(out), qPrintable(name));
  return written.isEmpty() ? 1 : 0;
}
