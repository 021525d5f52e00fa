// What every varnel-cli command says about arguments it cannot use.

#include <iostream>

#include "cli/CliContext.h"

namespace varnel::cli {

int UsageError(const std::string& problem, const std::string& usage) {
  std::cerr << "varnel-cli: " << problem << "\n" << usage;
  return 2;
}

bool IsHelpArgument(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace varnel::cli
