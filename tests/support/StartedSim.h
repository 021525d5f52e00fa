#pragma once
// A market-sim started on 127.0.0.1, for tests of any framework: the gtest
// fixtures of SimSuite.h and the window tests start theirs here.

#include <memory>
#include <string>

#include "market-sim/MarketSim.h"

namespace varnel::support {

// A running market-sim with `options`, or none when it could not start
// (`why`, when given, then says why). It stops when it goes.
inline std::unique_ptr<marketsim::MarketSim> StartedSim(const marketsim::SimOptions& options = {},
                                                        std::string* why = nullptr) {
  auto sim = std::make_unique<marketsim::MarketSim>(options);
  if (sim->Start()) return sim;
  if (why) *why = sim->LastError();
  return nullptr;
}

// The same with the data set in `dataDir`.
inline std::unique_ptr<marketsim::MarketSim> StartedSimOn(const std::string& dataDir, std::string* why = nullptr) {
  marketsim::SimOptions options;
  options.dataDir = dataDir;
  return StartedSim(options, why);
}

}  // namespace varnel::support
