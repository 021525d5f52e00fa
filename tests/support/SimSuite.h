#pragma once
// One in-process market-sim for all the tests of a suite: started before the
// suite's first test, stopped after its last, on a port of its own.

#include <gtest/gtest.h>

#include <string>

#include "MarketSim.h"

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

}  // namespace varnel::support
