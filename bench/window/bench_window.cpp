// Collection through the desktop program's window against the command line,
// and the window's weight once a collection is over.
//
// The window collects the 普通 shop putong of market-sim (3 listing pages of
// 7 items) by its "添加到列表" button; varnel-cli collects the same address,
// in alternating rounds; the medians and their ratio are printed. Then, 10 s
// after the window's last collection, the program's resident memory and the
// browser engine processes it still runs (the engine is let go a few seconds
// after a collection), against the same figures before the first collection.
//
// Runs on the offscreen platform unless a display is named.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../SimProcess.h"
#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectPage.h"
#include "core/net/CookieJar.h"
#include "core/settings/ServiceSettings.h"
#include "gui/platform/DesktopServices.h"
#include "app/MainController.h"
#include "gui/mainwindow/MainWindow.h"
#include "app/ProcessHousekeeping.h"
#include "app/ProgramSetup.h"
#include "gui/web/WebSession.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

constexpr int kRounds = 9;
constexpr int kIdleWaitMs = 10000;

// A line of /proc/self/status in MB ("VmRSS:", "RssAnon:", "RssFile:").
double StatusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::char_traits<char>::length(key);
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + length) / 1024.0;
  return 0;
}
double ResidentMb() { return StatusMb("VmRSS:"); }

// The browser engine's processes that this program started.
int EngineProcesses() {
  int count = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat) || stat.find("(QtWebEngine") == std::string::npos) continue;
    const size_t close = stat.rfind(')');
    const size_t ppidAt = stat.find(' ', close + 2);
    if (ppidAt != std::string::npos && stat.compare(ppidAt + 1, self.size() + 1, self + " ") == 0) ++count;
  }
  return count;
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// varnel-cli collect shop ADDRESS into a fresh list file: seconds taken.
double CliCollect(const fs::path& runDir, const std::string& address) {
  const fs::path list = runDir / "cli-items.txt";
  fs::remove(list);
  QElapsedTimer timer;
  timer.start();
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string program = std::string(VARNEL_BIN_DIR) + "/varnel-cli";
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execl(program.c_str(), program.c_str(), "--run-dir", runDir.c_str(), "collect", "shop", address.c_str(), "--list",
          list.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = timer.nsecsElapsed() / 1e9;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const fs::path runDir = fs::temp_directory_path() / ("varnel-bench-window-" + std::to_string(getpid()));
  fs::create_directories(runDir / "options");
  bench::SimProcess sim(VARNEL_SIM_DATA_DIR);
  const std::string port = std::to_string(sim.Port());
  std::ofstream(runDir / "options" / "service.ini") << "[service]\nMarketDetailHost=detail.localhost:" << port
                                                     << "\nSecurityCheckHost=sec.localhost:" << port << "\n";
  const std::string address = "http://putong.localhost:" + port + "/";

  auto app = gui::MakeDesktopApplication(argc, argv);
  gui::QtDesktopServices services;
  net::CookieJar cookies((runDir / "cookies.txt").string());
  gui::WebSession web(&cookies);
  gui::AppState state;
  state.cookieJar = &cookies;
  state.runDirectory = runDir.string();
  state.service = settings::LoadServiceSettings(state.runDirectory);
  gui::MainWindow window(services, web);
  gui::MainController controller(window, state);
  gui::MemoryTrimTimer trim;
  trim.Start();
  window.PopulateNavigation();
  window.ShowSection(gui::Section::Shop);
  window.show();
  Wait(1000);
  const double idleBefore = ResidentMb();
  const int enginesBefore = EngineProcesses();

  std::vector<double> cli, shown;
  bool rowsAgree = true;
  for (int round = 0; round < kRounds; ++round) {
    cli.push_back(CliCollect(runDir, address));
    state.itemList.ClearList();
    window.Collect()->Address()->setText(QString::fromStdString(address));
    QElapsedTimer timer;
    timer.start();
    window.Collect()->AddButton()->click();  // returns when the collection has ended
    shown.push_back(timer.nsecsElapsed() / 1e9);
    rowsAgree = rowsAgree && state.itemList.RowCount() == 7;
  }
  const bool cliFailed = std::any_of(cli.begin(), cli.end(), [](double s) { return s < 0; });
  Wait(kIdleWaitMs);
  const double idleAfter = ResidentMb();
  const int enginesAfter = EngineProcesses();

  std::printf("putong (3 listing pages, 7 items), median of %d alternating rounds:\n", kRounds);
  std::printf("  varnel-cli collect: %.3f s\n", Median(cli));
  std::printf("  the window's 添加到列表: %.3f s%s (rounds:", Median(shown), rowsAgree ? "" : " (rows missing!)");
  for (double s : shown) std::printf(" %.3f", s);
  std::printf(")\n");
  std::printf("  ratio window / command line: %.2f (goal at most 3)\n", Median(shown) / Median(cli));
  std::printf("the program before the first collection: %.1f MB resident, %d engine processes\n", idleBefore,
              enginesBefore);
  std::printf("%d s after the last collection: %.1f MB resident (below 100 MB; %.1f MB of it the heap, %.1f MB "
              "mapped files), %d engine processes (0)\n",
              kIdleWaitMs / 1000, idleAfter, StatusMb("RssAnon:"), StatusMb("RssFile:"), enginesAfter);
  std::error_code ec;
  fs::remove_all(runDir, ec);
  return cliFailed || !rowsAgree ? 1 : 0;
}
