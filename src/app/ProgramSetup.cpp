#include "app/ProgramSetup.h"

#include "gui/skin/Decoration.h"
#include "gui/web/HelpPage.h"
#include "gui/platform/DesktopServices.h"
#include "app/MainController.h"
#include "gui/mainwindow/MainWindow.h"
#include "app/StartupSequence.h"
#include "gui/mainwindow/TrayController.h"
#include "gui/web/WebSession.h"

#include "core/preset/CredentialPool.h"
#include "gui/platform/CorePorts.h"
#include "core/net/CookieJar.h"
#include "core/settings/RunDirectory.h"
#include "core/settings/ServiceSettings.h"
#include "core/text/TextRoutines.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QSystemTrayIcon>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QtGlobal>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

namespace varnel::gui {

namespace {

// Qt's own options that take a value; they are passed on to QApplication.
bool IsQtOptionWithValue(const QString& arg) {
  static const QStringList kOptions = {QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
                                       QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
                                       QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
                                       QStringLiteral("-qwindowtitle"),    QStringLiteral("-style"),
                                       QStringLiteral("-stylesheet"),      QStringLiteral("-display"),
                                       QStringLiteral("-session"),         QStringLiteral("-qmljsdebugger")};
  return kOptions.contains(arg);
}

bool IsQtFlag(const QString& arg) {
  return arg == QLatin1String("-reverse") || arg == QLatin1String("-widgetcount") || arg == QLatin1String("-nograb") ||
         arg == QLatin1String("-dograb") || arg == QLatin1String("-sync");
}

// Set by PrepareQuietEnvironment: the engine's own log lines are cut down
// once the engine's other flags are chosen.
bool g_quietEngine = false;

// The handler in place before DropMachineNoise.
QtMessageHandler g_passMessage = nullptr;

// Qt says a few things without a category that follow from the drawing this
// program chose itself (no OpenGL without the GPU): dropped; the rest goes on.
void DropMachineNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && (message.contains(QLatin1String("Cannot create platform OpenGL context")) ||
                               message.contains(QLatin1String("No suitable graphics backend found"))))
    return;
  if (g_passMessage)
    g_passMessage(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

// The engine's own log lines: fatal ones only, unless the caller chose a level.
void QuietEngineLog() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("--log-level")) return;
  if (!flags.isEmpty()) flags += ' ';
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--log-level=3");
}

}  // namespace

ProgramOptions ParseProgramOptions(int argc, char** argv) {
  ProgramOptions options;
  auto fail = [&options](const QString& problem) {
    if (options.error.isEmpty()) options.error = problem;
  };
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      options.help = true;
    } else if (arg == QLatin1String("--verbose")) {
      options.verbose = true;
    } else if (arg == QLatin1String("--run-dir") || arg.startsWith(QLatin1String("--run-dir="))) {
      const bool joined = arg != QLatin1String("--run-dir");
      if (!joined && i + 1 >= argc) {
        fail(QStringLiteral("--run-dir needs a value: the run directory"));
        continue;
      }
      options.runDirectory = joined ? arg.mid(10) : QString::fromLocal8Bit(argv[++i]);
      if (options.runDirectory.isEmpty()) fail(QStringLiteral("--run-dir is empty: give the run directory"));
    } else if (IsQtOptionWithValue(arg)) {
      if (i + 1 >= argc) fail(arg + QStringLiteral(" needs a value"));
      ++i;
    } else if (IsQtFlag(arg)) {
    } else if (arg.startsWith(QLatin1Char('-'))) {
      fail(QStringLiteral("unknown option ") + arg);
    } else {
      fail(QStringLiteral("unexpected argument ") + arg);
    }
  }
  if (options.runDirectory.isEmpty())
    options.runDirectory = QString::fromStdString(settings::RunDirectoryOverrideFromEnvironment());
  return options;
}

QString ProgramUsage() {
  return QStringLiteral(
             "usage: varnel [--run-dir DIR] [--verbose]\n"
             "\n"
             "The desktop program: collects listings into the item list and copies the\n"
             "listed items into an import package. It needs a display; varnel-cli does\n"
             "the same work on a terminal.\n"
             "\n"
             "options:\n"
             "  --run-dir DIR   the run directory (see below)\n"
             "  --verbose       keep Qt's and the browser engine's log messages (also kept\n"
             "                  when QT_LOGGING_RULES is set)\n"
             "  -h, --help      this text\n"
             "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.\n"
             "\n") +
         QString::fromUtf8(settings::kRunDirectoryHelp);
}

void PrepareQuietEnvironment(bool verbose) {
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // The user's own folder, as a login session would give: made when
    // missing, refused when someone else owns it or it is open to others.
    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/varnel-runtime-" + QByteArray::number(getuid());
    if (mkdir(folder.constData(), 0700) == 0 || errno == EEXIST) {
      struct stat info {};
      if (lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
          (info.st_mode & 077) == 0)
        qputenv("XDG_RUNTIME_DIR", folder);
    }
  }
  if (verbose || qEnvironmentVariableIsSet("QT_LOGGING_RULES")) return;
  // Messages about the machine (no GPU, no runtime folder, the engine's own
  // context dump) that a shop owner cannot act on; real warnings stay.
  // Informational lines carry nothing a user acts on either ("Sandboxing
  // disabled by user."). The rules are set directly too: the logging
  // registry may have read the environment before main.
  const char* const rules = "*.info=false;*.debug=false;qt.qpa.gl.warning=false;qt.glx.warning=false";
  qputenv("QT_LOGGING_RULES", rules);
  QLoggingCategory::setFilterRules(QString::fromLatin1(rules).replace(QLatin1Char(';'), QLatin1Char('\n')));
  g_quietEngine = true;
  g_passMessage = qInstallMessageHandler(DropMachineNoise);
}

void PrepareWebEngineEnvironment() {
  if (geteuid() == 0) {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  }
  // Without the sandbox the engine needs no zygote: its page processes are
  // started one by one and end with their pages, so once the program lets
  // the browser go after a collection no engine process is left running.
  if (qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1")) {
    QStringList flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!flags.contains(QStringLiteral("--no-zygote"))) {
      flags << QStringLiteral("--no-zygote");
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toLocal8Bit());
    }
  }
}

void PrepareSoftwareDrawing() {
  if (WebEngineUsesGpu()) return;
  // The browser engine makes an OpenGL context when the application starts,
  // whether a page is ever shown or not; with a software GL driver that loads
  // some 50 MB and is most of the start time. Drawing without the GPU, the
  // web views are drawn by Qt Quick's software renderer instead, which needs
  // no OpenGL at all.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
}

bool WebEngineUsesGpu() {
  return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
              .split(QLatin1Char(' '))
              .contains(QStringLiteral("--disable-gpu"));
}

namespace {

// The words of Qt's file dialog that Debian's qtbase_zh_CN leaves out: the
// type column's names of folders, drives and links.
class FileTypeWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const std::pair<const char*, const char*> kWords[] = {
        {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"Drive", "驱动器"},
        {"Shortcut", "快捷方式"}, {"Alias", "快捷方式"}, {"Unknown", "未知"},
    };
    for (const auto& [english, chinese] : kWords)
      if (qstrcmp(sourceText, english) == 0) return QString::fromUtf8(chinese);
    return {};
  }
};

}  // namespace

bool InstallQtTranslations() {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  QCoreApplication::installTranslator(new FileTypeWords(QCoreApplication::instance()));
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

std::unique_ptr<QApplication> MakeDesktopApplication(int& argc, char** argv) {
  PrepareWebEngineEnvironment();
  PrepareSoftwareDrawing();
  if (g_quietEngine) QuietEngineLog();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("varnel"));
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

void DressDesktopApplication(QApplication& app) {
  InstallQtTranslations();
  ApplySkin(app);
}

QString ResolveProgramRunDirectory(const ProgramOptions& options) {
  return QString::fromStdString(
      settings::ResolveRunDirectory(settings::ExecutableDirectory(), options.runDirectory.toStdString()));
}

ProgramContext::ProgramContext(const ProgramOptions& options)
    : m_state(std::make_unique<AppState>()),
      m_cookies(std::make_unique<net::CookieJar>(settings::CookieFileFromEnvironment())),
      m_services(std::make_unique<QtDesktopServices>()),
      m_web(std::make_unique<WebSession>(m_cookies.get())) {
  m_state->runDirectory = ResolveProgramRunDirectory(options).toStdString();
  m_state->cookieJar = m_cookies.get();
  std::vector<std::string> settingWarnings;
  m_state->service = settings::LoadServiceSettings(m_state->runDirectory, &settingWarnings);
  const settings::ServiceSettings& service = m_state->service;

  m_window = std::make_unique<MainWindow>(*m_services, *m_web);
  m_controller = std::make_unique<MainController>(*m_window, *m_state);
  m_tray = std::make_unique<TrayController>(*m_window);
  for (const std::string& warning : settingWarnings)
    m_controller->Log().AppendLog(text::LogTimestamp() + "  " + warning + "\r\n");
  m_window->SetPageAddresses(QString::fromStdString(service.newsPageUrl), QString::fromStdString(service.helpPageUrl),
                             QString::fromStdString(service.signInPageUrl),
                             QString::fromStdString(service.supportChatUrl),
                             QString::fromStdString(service.sampleShopUrl));
  m_window->Help()->SetRunDirectory(QString::fromStdString(m_state->runDirectory));

  StartupSequence::Steps steps;
  auto presetProblem = std::make_shared<std::string>();
  steps.loadCredentialPool = [this, service, presetProblem] {
    m_state->credentials = preset::LoadCredentialPool(service.serviceBaseUrl, service.credentialShift,
                                                      settings::ServiceSettingsPath(m_state->runDirectory),
                                                      presetProblem.get(), &m_controller->Ports());
    // The start ends without a pool, before the log is seen: stderr says why too.
    if (m_state->credentials.Empty()) {
      m_controller->Log().AppendLog(text::LogTimestamp() + "  " + *presetProblem + "\r\n");
      std::cerr << "varnel: " << preset::PresetFailureMessage(*presetProblem) << "\n";
    }
    return int(m_state->credentials.Size());
  };
  steps.whyNoCredential = [presetProblem] { return *presetProblem; };
  steps.setDefaultOutputPath = [this] { m_controller->SetDefaultOutputPath(); };
  steps.loadOptions = [this] { m_controller->LoadOptions(); };
  steps.offerUnfinishedRun = [this] { m_controller->OfferUnfinishedRun(); };
  m_startup = std::make_unique<StartupSequence>(*m_window, *m_tray, *m_services, std::move(steps));
}

ProgramContext::~ProgramContext() {
  // The windows' web pages go before the profile they use.
  m_startup.reset();
  m_tray.reset();
  m_controller.reset();
  m_window.reset();
}

bool ProgramContext::Start() { return m_startup->Run(); }

void ProgramContext::PrepareExit() {
  if (m_tray) m_tray->Icon()->hide();
}

}  // namespace varnel::gui
