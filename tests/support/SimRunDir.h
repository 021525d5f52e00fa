#pragma once
// market-sim with the sample data set and a run directory of the programs
// of its own, for the tests that run varnel-cli against the simulator: the
// directory (with options/) is made in the system's temporary folder before
// each test and removed with everything in it after.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "SimSuite.h"
#include "core/text/AtomicFile.h"

namespace varnel::support {

class SimRunDir : public FreshSim {
 protected:
  void SetUp() override {
    FreshSim::SetUp();
    if (HasFatalFailure()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    runDir = pattern;
    std::filesystem::create_directories(runDir + "/options");
  }
  void StartSim(const marketsim::SimOptions& options) override {
    FreshSim::StartSim(options);
    if (sim) port = std::to_string(sim->Port());
  }
  void TearDown() override {
    FreshSim::TearDown();
    if (!runDir.empty()) std::filesystem::remove_all(runDir);
  }
  // options/service.ini: its section line, then `lines`.
  void WriteService(const std::string& lines) {
    ASSERT_TRUE(text::WriteFileAtomically(runDir + "/options/service.ini", "[service]\r\n" + lines));
  }

  std::string port;    // market-sim's
  std::string runDir;  // absolute, without a trailing separator
};

}  // namespace varnel::support
