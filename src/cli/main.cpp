// varnel-cli: the copy engine and the listing collection without a window.

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include <sys/stat.h>

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  varnel-cli [--run-dir DIR] preset\n"
    "  varnel-cli [--run-dir DIR] collect item|list|shop ADDRESS [--list FILE]\n"
    "  varnel-cli [--run-dir DIR] copy [--list FILE] [--out PATH]\n"
    "\n"
    "The run directory holds options/options.ini, options/service.ini, the default\n"
    "item list items.txt and the packages; it is the program's folder when that is\n"
    "writable, else $XDG_DATA_HOME/varnel. --run-dir or VARNEL_HOME overrides it.\n";

std::string ExecutableDir() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsWritableDir(const std::string& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK) == 0;
}

// The run directory: the override when given, else the program's folder when
// writable, else $XDG_DATA_HOME/varnel (created when missing).
std::string ResolveRunDir(const std::string& exeDir, const std::string& override, std::string* error) {
  std::string dir = override;
  if (dir.empty()) {
    if (IsWritableDir(exeDir)) return exeDir;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = (xdg && *xdg) ? xdg : std::string(home ? home : ".") + "/.local/share";
    dir = base + "/varnel";
  }
  std::string partial;
  for (size_t pos = 0; pos != std::string::npos;) {
    pos = dir.find('/', pos + 1);
    partial = dir.substr(0, pos);
    if (!partial.empty()) mkdir(partial.c_str(), 0755);
  }
  if (!IsWritableDir(dir)) {
    *error = "the run directory " + dir + " cannot be created or written";
    return {};
  }
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved)) dir = resolved;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string runDirOverride;
  if (const char* home = std::getenv("VARNEL_HOME"); home && *home) runDirOverride = home;
  size_t i = 0;
  while (i < args.size() && args[i].rfind("--", 0) == 0) {
    if (args[i] == "--run-dir" && i + 1 < args.size()) {
      runDirOverride = args[i + 1];
      i += 2;
    } else if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "varnel-cli: unknown option " << args[i] << "\n" << kUsage;
      return 2;
    }
  }
  if (i >= args.size()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());

  varnel::cli::CliContext context;
  context.exeDir = ExecutableDir();
  std::string error;
  context.runDir = ResolveRunDir(context.exeDir, runDirOverride, &error);
  if (context.runDir.empty()) {
    std::cerr << "varnel-cli: " << error << "\n";
    return 1;
  }

  if (command == "preset") return varnel::cli::RunPresetCommand(context, rest);
  if (command == "collect") return varnel::cli::RunCollectCommand(context, rest);
  if (command == "copy") return varnel::cli::RunCopyCommand(context, rest);
  std::cerr << "varnel-cli: unknown command " << command << "\n" << kUsage;
  return 2;
}
