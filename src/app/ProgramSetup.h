#pragma once
// The program's process-wide pieces and how they are put together at start:
// the run directory, the web session, the main window, the tray icon and the
// start-up sequence.

#include <QString>

class QApplication;

#include <memory>

namespace varnel::net {
class CookieJar;
}

namespace varnel::gui {

class DesktopServices;
class MainController;
struct AppState;
class MainWindow;
class StartupSequence;
class TrayController;
class WebSession;

struct ProgramOptions {
  QString runDirectory;  // --run-dir DIR, else VARNEL_HOME, else empty
  bool help = false;     // --help or -h: print the usage and end
  bool verbose = false;  // --verbose: keep Qt's and the browser engine's log messages
  QString error;         // the first argument that cannot be used, and why; empty when none
};

// Reads the arguments before the application object exists (so that --help
// and argument errors need no display). Qt's own options (-platform NAME,
// -style NAME, ...) are left for Qt.
ProgramOptions ParseProgramOptions(int argc, char** argv);

// What --help prints.
QString ProgramUsage();

// Quiets what a user cannot act on, unless `verbose` or the user set
// QT_LOGGING_RULES: Qt's and the browser engine's informational and
// environment messages. Sets XDG_RUNTIME_DIR to a private folder of the user
// when it is unset (Qt warns otherwise, and the single-instance socket lives
// there). Before the application object exists.
void PrepareQuietEnvironment(bool verbose);

// The browser engine runs without its sandbox only where it cannot have one
// (as root) and then without the GPU; both only when the caller set nothing.
// Without the sandbox it also runs without a zygote, so that no engine
// process outlives the pages.
void PrepareWebEngineEnvironment();

// False when the browser engine is told to draw without the GPU.
bool WebEngineUsesGpu();

// Without the GPU, windows and web views are drawn without OpenGL; a setting
// the caller made is kept. Before QApplication exists.
void PrepareSoftwareDrawing();

// Qt's own texts (standard buttons, file dialogs, the text boxes' menus) in
// Chinese like the rest of the program: qtbase_zh_CN from Qt's translations
// folder (Debian: qt6-translations-l10n). False when it is not installed;
// those texts then stay in English.
bool InstallQtTranslations();

// The start every program that shows Varnel's windows shares (the desktop
// program and the screenshot program): the browser engine's environment and
// the drawing chosen before the application object exists, then the
// application object, named "varnel", that keeps running while its windows
// are hidden (the tray icon or a minimised window may bring them back).
std::unique_ptr<QApplication> MakeDesktopApplication(int& argc, char** argv);

// Qt's own texts in Chinese and the program's skin. Kept apart from
// MakeDesktopApplication so that a second start, which only asks the running
// program to come forward, does not pay for them.
void DressDesktopApplication(QApplication& app);

// The run directory that --run-dir, VARNEL_HOME or the program's place gives.
QString ResolveProgramRunDirectory(const ProgramOptions& options);

class ProgramContext {
 public:
  explicit ProgramContext(const ProgramOptions& options);
  ~ProgramContext();
  // Runs the start-up; false when the program must end.
  bool Start();
  // Takes the tray icon down before the process ends.
  void PrepareExit();
  MainWindow& Window() const { return *m_window; }

 private:
  std::unique_ptr<AppState> m_state;
  // The user's cookie store, kept for the whole program: the web profile,
  // collection and copy runs share it.
  std::unique_ptr<net::CookieJar> m_cookies;
  std::unique_ptr<DesktopServices> m_services;
  std::unique_ptr<WebSession> m_web;
  std::unique_ptr<MainWindow> m_window;
  std::unique_ptr<MainController> m_controller;
  std::unique_ptr<TrayController> m_tray;
  std::unique_ptr<StartupSequence> m_startup;
};

}  // namespace varnel::gui
