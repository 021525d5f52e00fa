// The desktop program's start with a preset that cannot be loaded: the whole
// program's pieces, as main puts them together. The message says why under
// its fixed line, stderr says the same, and the start ends (main then exits 1).

#include "GuiTestSupport.h"
#include "app/ProgramSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <sstream>

using namespace varnel::gui;

class PresetFailureTest : public QObject {
  Q_OBJECT

 private slots:
  void startWithoutServiceAddressSaysWhichFileToEdit() {
    QTemporaryDir run;
    QVERIFY(run.isValid());
    QVERIFY(QDir(run.path()).mkpath(QStringLiteral("options")));
    QFile ini(run.path() + QStringLiteral("/options/service.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[service]\nCredentialShift=3\n");
    ini.close();
    qputenv("VARNEL_COOKIE_FILE", (run.path() + QStringLiteral("/cookies.txt")).toLocal8Bit());

    // The message box is answered as a user would, once it is up.
    QString shown;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->accept();
      }
    });
    answer.start();

    std::ostringstream err;
    std::streambuf* const before = std::cerr.rdbuf(err.rdbuf());
    bool started = true;
    {
      ProgramOptions options;
      options.runDirectory = run.path();
      ProgramContext context(options);
      started = context.Start();
    }
    std::cerr.rdbuf(before);
    answer.stop();

    QVERIFY(!started);
    const QString file = run.path() + QStringLiteral("/options/service.ini");
    QVERIFY2(shown.startsWith(QStringLiteral("预定信息 加载失败，请重新启动--\n")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("ServiceBaseUrl")) && shown.contains(file), qPrintable(shown));
    const QString printed = QString::fromStdString(err.str());
    QVERIFY2(printed.startsWith(QStringLiteral("varnel: 预定信息 加载失败，请重新启动--\n")), qPrintable(printed));
    QVERIFY2(printed.contains(file), qPrintable(printed));
  }
};

QTEST_MAIN(PresetFailureTest)
#include "preset_failure.moc"
