#pragma once
// In-process market-sims for the tests: one for all the tests of a suite
// (SimSuite), or a fresh one for every test (FreshSim) where a test reads the
// request log or changes what the simulator holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StartedSim.h"
#include "market-sim/MarketSim.h"

namespace varnel::support {

class SimSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    s_started = StartedSim({}, &why);
    s_sim = s_started.get();
    ASSERT_TRUE(s_sim) << why;
  }
  static void TearDownTestSuite() {
    s_sim = nullptr;
    s_started.reset();
  }
  // `path` on the running market-sim ("/fault/big?mb=1").
  static std::string Url(const std::string& path) { return s_sim->BaseUrl() + path; }

  static inline marketsim::MarketSim* s_sim = nullptr;

 private:
  static inline std::unique_ptr<marketsim::MarketSim> s_started;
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
    sim.reset();
    std::string why;
    sim = StartedSim(options, &why);
    ASSERT_TRUE(sim) << why;
  }
  // `path` on the running market-sim.
  std::string Url(const std::string& path) const { return sim->BaseUrl() + path; }

  std::unique_ptr<marketsim::MarketSim> sim;
};

}  // namespace varnel::support
