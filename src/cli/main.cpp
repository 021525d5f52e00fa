// varnel-cli: the copy engine and the listing collection without a window.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "core/settings/RunDirectory.h"
#include "core/settings/ServiceSettings.h"

namespace {

constexpr const char* kCommands =
    "usage: varnel-cli [--run-dir DIR] COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  preset                                   load the preset and print how many\n"
    "                                           credentials it holds\n"
    "  collect item|list|shop ADDRESS [--list FILE] [--json]\n"
    "                                           add the items of an address to the list\n"
    "  copy [--list FILE] [--out PATH] [--fresh] [--source api|page|auto] [--json]\n"
    "                                           copy every listed item into a package\n"
    "                                           (from the open API, the item pages, or\n"
    "                                           the API with the page as fallback)\n"
    "\n"
    "options:\n"
    "  --run-dir DIR   the run directory (see below)\n"
    "  -h, --help      this text; COMMAND --help: the command's usage\n"
    "  --json          after collect or copy: one JSON object per log event and\n"
    "                  line on standard output instead of the log text\n"
    "\n";

std::string Usage() { return std::string(kCommands) + varnel::settings::kRunDirectoryHelp; }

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
  namespace cli = varnel::cli;
  // A reader of the log that goes away (`varnel-cli copy | head -1`) must not
  // end a run halfway: writes to it fail instead, and the log stops while the
  // package, the list and the exit status come out as they would.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string runDirOverride = varnel::settings::RunDirectoryOverrideFromEnvironment();
  size_t i = 0;
  while (i < args.size() && args[i].rfind("-", 0) == 0) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << Usage();
      return 0;
    }
    if (args[i] == "--run-dir" || args[i].rfind("--run-dir=", 0) == 0) {
      const bool joined = args[i] != "--run-dir";
      if (!joined && i + 1 >= args.size())
        return cli::UsageError("--run-dir needs a value: the run directory", Usage());
      runDirOverride = joined ? args[i].substr(10) : args[i + 1];
      if (runDirOverride.empty()) return cli::UsageError("--run-dir is empty: give the run directory", Usage());
      i += joined ? 1 : 2;
    } else if (args[i] == "--json") {
      return cli::UsageError("--json goes after the command: varnel-cli copy --json, varnel-cli collect --json",
                             Usage());
    } else {
      return cli::UsageError("unknown option " + args[i], Usage());
    }
  }
  if (i >= args.size()) return cli::UsageError("no command given", Usage());
  const std::string command = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());

  // The user's cookie store, the one the desktop program's sign-in fills.
  varnel::net::CookieJar cookies(varnel::settings::CookieFileFromEnvironment());
  varnel::cli::CliContext context;
  context.cookieJar = &cookies;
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
  return cli::UsageError("unknown command " + command, Usage());
}
