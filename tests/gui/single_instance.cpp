// One program per run directory: the claim of the run directory, the request
// of a later start, and two real starts of the desktop program.

#include "GuiTestSupport.h"
#include "StartedSim.h"
#include "app/SingleInstance.h"

#include "market-sim/MarketSim.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace varnel::gui;

class SingleInstanceTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_runtime;  // the user's runtime folder of this test
  std::unique_ptr<marketsim::MarketSim> m_sim;

  // A run directory whose service.ini points at market-sim.
  void PrepareRunDirectory(const QTemporaryDir& run) {
    QDir(run.path()).mkpath(QStringLiteral("options"));
    QFile ini(run.path() + QStringLiteral("/options/service.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[service]\nServiceBaseUrl=" + m_sim->BaseUrl() + "\n").c_str());
  }

  // The desktop program with the test's environment.
  std::unique_ptr<QProcess> StartProgram(const QTemporaryDir& run) {
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VARNEL_COOKIE_FILE"), m_runtime.path() + QStringLiteral("/cookies.txt"));
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->start(QStringLiteral(VARNEL_BIN_DIR "/varnel"), {QStringLiteral("--run-dir"), run.path()});
    return program;
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    std::string why;
    m_sim = varnel::support::StartedSimOn(VARNEL_SIM_DATA_DIR, &why);
    QVERIFY2(m_sim, why.c_str());
  }
  void cleanupTestCase() { m_sim.reset(); }

  void oneHolderPerRunDirectory() {
    QTemporaryDir run, other;
    SingleInstance first(run.path());
    QVERIFY(first.Claim());
    QCOMPARE(QFileInfo(first.LockPath()).absolutePath(), m_runtime.path());
    QVERIFY(QFileInfo::exists(first.SocketPath()));
    // The same folder, however it is written, is held; another one is free.
    SingleInstance second(run.path() + QStringLiteral("/."));
    QCOMPARE(second.LockPath(), first.LockPath());
    QVERIFY(!second.Claim());
    SingleInstance elsewhere(other.path());
    QVERIFY(elsewhere.Claim());
    // Given free, the run directory can be claimed again.
    first.Release();
    QVERIFY(!QFileInfo::exists(first.SocketPath()));
    QVERIFY(second.Claim());
  }

  void laterStartAsksForTheWindow() {
    QTemporaryDir run;
    SingleInstance running(run.path());
    QVERIFY(running.Claim());
    QSignalSpy asked(&running, &SingleInstance::ShowRequested);
    // The later start asks from a thread of its own, as another process would.
    std::atomic<int> answered{-1};
    std::thread later([&] {
      SingleInstance second(run.path());
      answered = second.AskRunningToShow(10000) ? 1 : 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered != -1, 15000);
    later.join();
    QCOMPARE(answered.load(), 1);
    QCOMPARE(asked.count(), 1);
  }

  void secondStartOfTheProgramShowsTheRunningWindow() {
    // This test holds the run directory as a running program does.
    QTemporaryDir run;
    PrepareRunDirectory(run);
    SingleInstance running(run.path());
    QVERIFY(running.Claim());
    QSignalSpy asked(&running, &SingleInstance::ShowRequested);
    m_sim->ClearRequestLog();
    auto second = StartProgram(run);
    QSignalSpy finished(second.get(), &QProcess::finished);
    QVERIFY(finished.wait(60000));  // the event loop runs meanwhile, so the request is answered
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(asked.count(), 1);
    QVERIFY(m_sim->RequestLog().empty());  // it never started up
  }

  void twoRealStarts() {
    QTemporaryDir run;
    PrepareRunDirectory(run);
    m_sim->ClearRequestLog();
    auto first = StartProgram(run);
    QVERIFY(first->waitForStarted(10000));
    // The first has claimed the run directory once its socket is there.
    SingleInstance probe(run.path());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(probe.SocketPath()), 60000);
    auto second = StartProgram(run);
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitCode(), 0);
    // Only the first fetched the preset, and it is still running.
    QTRY_VERIFY_WITH_TIMEOUT(!m_sim->RequestLog().empty(), 60000);
    QTest::qWait(500);
    QCOMPARE(m_sim->RequestLog(), std::vector<std::string>{"/logo.xml"});
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(!probe.Claim());
    first->kill();
    QVERIFY(first->waitForFinished(10000));
    // A holder that died leaves the run directory free.
    QVERIFY(probe.Claim());
  }
};

VARNEL_GUI_TEST_MAIN(SingleInstanceTest)
#include "single_instance.moc"
