#pragma once
// Runs varnel-cli like RunCli, and gives back its standard error as well
// (through a file, so that neither stream can stall the other).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CliRun.h"

namespace varnel::e2e {

struct CliOutput {
  int status = -1;
  std::string out, err;
};

// `errFile` is where standard error is kept meanwhile (overwritten).
inline CliOutput RunCliWithStderr(const std::vector<std::string>& args, const std::string& errFile,
                                  std::vector<std::pair<std::string, std::string>> env = {}) {
  std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" 2>\"$VARNEL_TEST_STDERR\"",
                                        std::string(VARNEL_BIN_DIR) + "/varnel-cli"};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  env.emplace_back("VARNEL_TEST_STDERR", errFile);
  CliResult result = RunProgram("/bin/sh", shellArgs, env);
  std::ifstream in(errFile, std::ios::binary);
  std::stringstream err;
  err << in.rdbuf();
  return {result.status, result.out, err.str()};
}

}  // namespace varnel::e2e
