#pragma once
// What every varnel-cli command receives: the run directory (where options/,
// the default list file and packages live), the service settings read once at
// start, the user's cookie store, and the command's own arguments.

#include <string>
#include <vector>

#include "core/net/CookieJar.h"
#include "core/settings/ServiceSettings.h"

namespace varnel::cli {

struct CliContext {
  std::string runDir;                 // absolute, without a trailing separator
  std::string exeDir;                 // the folder of the varnel-cli executable
  settings::ServiceSettings service;  // <run dir>/options/service.ini
  net::CookieJar* cookieJar = nullptr;  // the user's cookie store, shared with the desktop program
};

// A usage error: "varnel-cli: " and `problem` (which names the argument and
// what is wrong with it), then `usage`, on stderr; returns 2.
int UsageError(const std::string& problem, const std::string& usage);
// True for --help and -h.
bool IsHelpArgument(const std::string& arg);

// Each command returns the process exit status: 0 done, 1 an input problem
// (with a message on stderr), 2 a usage error.
int RunPresetCommand(const CliContext& context, const std::vector<std::string>& args);
int RunCollectCommand(const CliContext& context, const std::vector<std::string>& args);
int RunCopyCommand(const CliContext& context, const std::vector<std::string>& args);

}  // namespace varnel::cli
