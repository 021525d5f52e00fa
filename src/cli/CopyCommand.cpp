#include <iostream>

#include "cli/CliContext.h"

namespace varnel::cli {

int RunCopyCommand(const CliContext&, const std::vector<std::string>&) {
  std::cerr << "varnel-cli: copy is not available in this build\n";
  return 2;
}

}  // namespace varnel::cli
