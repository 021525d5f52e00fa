#pragma once
// In-process market-sims for the tests: one for all the tests of a suite
// (SimSuite), or a fresh one for every test (FreshSim) where a test reads the
// request log or changes what the simulator holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "market-sim/MarketSim.h"

namespace varnel::support {

class SimSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_sim = new marketsim::MarketSim(marketsim::SimOptions{});
    ASSERT_TRUE(s_sim->Start()) << s_sim->LastError();
  }
  static void TearDownTestSuite() {
    s_sim->Stop();
    delete s_sim;
    s_sim = nullptr;
  }
  // `path` on the running market-sim ("/fault/big?mb=1").
  static std::string Url(const std::string& path) { return s_sim->BaseUrl() + path; }

  static inline marketsim::MarketSim* s_sim = nullptr;
};

// A market-sim of its own for every test, with the sample data set unless the
// fixture names other options (TestSimOptions) or starts one itself
// (StartSim, with StartsSimAtSetUp false for a data set the test makes).
class FreshSim : public ::testing::Test {
 protected:
  void SetUp() override {
    if (StartsSimAtSetUp()) StartSim(TestSimOptions());
  }
  virtual marketsim::SimOptions TestSimOptions() const { return {}; }
  virtual bool StartsSimAtSetUp() const { return true; }
  void TearDown() override {
    if (sim) sim->Stop();
  }
  // Replaces the running simulator by one with `options`.
  virtual void StartSim(const marketsim::SimOptions& options) {
    if (sim) sim->Stop();
    sim = std::make_unique<marketsim::MarketSim>(options);
    ASSERT_TRUE(sim->Start()) << sim->LastError();
  }
  // `path` on the running market-sim.
  std::string Url(const std::string& path) const { return sim->BaseUrl() + path; }

  std::unique_ptr<marketsim::MarketSim> sim;
};

}  // namespace varnel::support
