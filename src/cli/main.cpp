// varnel-cli: the copy engine and the listing collection without a window.

#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "settings/RunDirectory.h"
#include "settings/ServiceSettings.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  varnel-cli [--run-dir DIR] preset\n"
    "  varnel-cli [--run-dir DIR] collect item|list|shop ADDRESS [--list FILE]\n"
    "  varnel-cli [--run-dir DIR] copy [--list FILE] [--out PATH] [--fresh] [--source api|page|auto]\n"
    "\n"
    "The run directory holds options/options.ini, options/service.ini, the default\n"
    "item list items.txt and the packages; it is the program's folder when that is\n"
    "a portable one (it holds options/, or it is a build tree), else\n"
    "$XDG_DATA_HOME/varnel (~/.local/share/varnel). --run-dir or VARNEL_HOME overrides it.\n";

// The run directory made absolute and present: picture addresses in packages
// are absolute file addresses, and every command writes below it.
std::string PrepareRunDir(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  if (ec || access(absolute.c_str(), W_OK) != 0) {
    *error = "the run directory " + dir + " cannot be created or written";
    return {};
  }
  std::string out = absolute.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string runDirOverride = varnel::settings::RunDirectoryOverrideFromEnvironment();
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
  context.exeDir = varnel::settings::ExecutableDirectory();
  std::string error;
  context.runDir = PrepareRunDir(varnel::settings::ResolveRunDirectory(context.exeDir, runDirOverride), &error);
  if (context.runDir.empty()) {
    std::cerr << "varnel-cli: " << error << "\n";
    return 1;
  }

  // Every command talks to the services that service.ini names; what is
  // wrong with a setting is said once, at start.
  std::vector<std::string> warnings;
  context.service = varnel::settings::LoadServiceSettings(context.runDir, &warnings);
  for (const std::string& warning : warnings) std::cerr << "varnel-cli: " << warning << "\n";

  if (command == "preset") return varnel::cli::RunPresetCommand(context, rest);
  if (command == "collect") return varnel::cli::RunCollectCommand(context, rest);
  if (command == "copy") return varnel::cli::RunCopyCommand(context, rest);
  std::cerr << "varnel-cli: unknown command " << command << "\n" << kUsage;
  return 2;
}
