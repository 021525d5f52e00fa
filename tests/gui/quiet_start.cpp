// The desktop program started as from a bare terminal: without
// XDG_RUNTIME_DIR it makes a private runtime folder of its own (and Qt has
// nothing to warn about), where its single-instance socket then lives.

#include "StartedSim.h"
#include "market-sim/MarketSim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

class QuietStartTest : public QObject {
  Q_OBJECT

  std::unique_ptr<marketsim::MarketSim> m_sim;

 private slots:
  void initTestCase() {
    std::string why;
    m_sim = varnel::support::StartedSimOn(VARNEL_SIM_DATA_DIR, &why);
    QVERIFY2(m_sim, why.c_str());
  }
  void cleanupTestCase() { m_sim.reset(); }

  void withoutRuntimeFolderItMakesAPrivateOne() {
    QTemporaryDir run, temp;
    QVERIFY(QDir(run.path()).mkpath(QStringLiteral("options")));
    QFile ini(run.path() + QStringLiteral("/options/service.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[service]\nServiceBaseUrl=" + m_sim->BaseUrl() + "\n").c_str());
    ini.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VARNEL_COOKIE_FILE"), temp.path() + QStringLiteral("/cookies.txt"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VARNEL_BIN_DIR "/varnel"), {QStringLiteral("--run-dir"), run.path()});
    QVERIFY(program.waitForStarted(10000));

    // The run directory is claimed through a socket in the runtime folder.
    const QString folder = temp.path() + QStringLiteral("/varnel-runtime-") + QString::number(getuid());
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder).entryList({QStringLiteral("*.socket")}, QDir::System).isEmpty(), 60000);
    struct stat info {};
    QCOMPARE(lstat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);
    QCOMPARE(info.st_uid, getuid());

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!err.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(err));
  }
};

QTEST_GUILESS_MAIN(QuietStartTest)
#include "quiet_start.moc"
