#pragma once
// A run directory of the programs of its own, for the tests that run
// varnel-cli: the directory (with options/) is made in the system's temporary
// folder before each test and removed with everything in it after. RunDir
// alone serves a test with a server of its own; SimRunDir adds market-sim with
// the sample data set.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "SimSuite.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace varnel::support {

// The run directory itself, made and removed by MakeRunDir and RemoveRunDir.
class RunDirectory {
 protected:
  void MakeRunDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    runDir = pattern;
    std::filesystem::create_directories(runDir + "/options");
  }
  void RemoveRunDir() {
    if (!runDir.empty()) std::filesystem::remove_all(runDir);
  }
  // options/service.ini: its section line, then `lines`.
  void WriteService(const std::string& lines) {
    ASSERT_TRUE(text::WriteFileAtomically(runDir + "/options/service.ini", "[service]\r\n" + lines));
  }
  // options/options.ini as the desktop program writes it (GBK): pictures
  // downloaded or not, the package type, the fall policy, the link treatment
  // and its replacement (no line for it when none is given).
  void WriteOptionsFile(bool download, int type, int fall = 1, int qcl = 1,
                        const std::optional<std::string>& qcllr = std::nullopt) {
    std::string ini = std::string("[DL_PIC]\r\ndownload=") + (download ? "真" : "假") +
                      "\r\ntaobao_only=假\r\nfall=" + std::to_string(fall) + "\r\nqcl=" + std::to_string(qcl) + "\r\n";
    if (qcllr) ini += "qcllr=" + *qcllr + "\r\n";
    ini += "[SAVE]\r\ntype=" + std::to_string(type) + "\r\n";
    ASSERT_TRUE(text::WriteFileAtomically(runDir + "/options/options.ini", text::Utf8ToGbk(ini)));
  }

  std::string runDir;  // absolute, without a trailing separator
};

class RunDir : public ::testing::Test, public RunDirectory {
 protected:
  void SetUp() override { MakeRunDir(); }
  void TearDown() override { RemoveRunDir(); }
};

class SimRunDir : public FreshSim, public RunDirectory {
 protected:
  void SetUp() override {
    FreshSim::SetUp();
    if (HasFatalFailure()) return;
    MakeRunDir();
  }
  void StartSim(const marketsim::SimOptions& options) override {
    FreshSim::StartSim(options);
    if (sim) port = std::to_string(sim->Port());
  }
  void TearDown() override {
    FreshSim::TearDown();
    RemoveRunDir();
  }
  // market-sim on a data set of the test's own: `marketIni` as sim/market.ini
  // of the run directory, beside the sim/details/ the test wrote.
  void StartSimOnOwnData(const std::string& marketIni) {
    std::filesystem::create_directories(runDir + "/sim");
    ASSERT_TRUE(text::WriteFileAtomically(runDir + "/sim/market.ini", marketIni));
    marketsim::SimOptions options;
    options.dataDir = runDir + "/sim";
    StartSim(options);
  }

  std::string port;  // market-sim's
};

}  // namespace varnel::support
