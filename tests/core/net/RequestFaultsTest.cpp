// Exchanges that go wrong: error pages, silent servers, cut bodies, endless
// redirects. Each ends cleanly, within its limit, and leaves nothing open.
#include <atomic>
#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "core/net/TimedRequest.h"

namespace varnel::net {
namespace {

using testing::OpenDescriptorCount;
using testing::SimTest;
using Clock = std::chrono::steady_clock;

class RequestFaults : public SimTest {
 protected:
  // Waits (bounded) until the process holds no more descriptors than
  // `expected`: the simulator closes its side of a dropped connection on its
  // own threads, a moment after the client.
  static int SettledDescriptorCount(int expected) {
    Clock::time_point until = Clock::now() + std::chrono::seconds(3);
    int count = OpenDescriptorCount();
    while (count > expected && Clock::now() < until) {
      std::this_thread::yield();
      count = OpenDescriptorCount();
    }
    return count;
  }
};

TEST_F(RequestFaults, ErrorPageBodyIsReturned) {
  std::string headers;
  TimedRequestArgs args;
  args.responseHeaders = &headers;
  text::Bytes body = TimedRequest(Url("/fault/status?code=404"), args);
  EXPECT_FALSE(body.empty());
  EXPECT_EQ(headers.rfind("HTTP/1.1 404", 0), 0u) << headers;
}

TEST_F(RequestFaults, SilentServerRunsOutOfTimeAndLeavesNothingOpen) {
  TimedRequest(Url("/echo"));  // libcurl's one-time set-up happens before the count
  int before = SettledDescriptorCount(OpenDescriptorCount());
  std::string headers = "kept";
  TimedRequestArgs args;
  args.timeLimit = 2;
  args.responseHeaders = &headers;
  Clock::time_point start = Clock::now();
  text::Bytes body = TimedRequest(Url("/fault/hang"), args);
  auto took = Clock::now() - start;
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(headers, "kept");
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(3500));
  EXPECT_LE(SettledDescriptorCount(before), before);
}

// A call that names no limit ends at the limit its caller set as the default.
TEST_F(RequestFaults, CallersDefaultLimitEndsACallThatNamesNone) {
  TimedRequestArgs args;
  args.defaultTimeLimit = 1;
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(TimedRequest(Url("/fault/hang"), args).empty());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
}

// A window that counts how often its events were processed.
class CountingPump : public ports::EventPump {
 public:
  void ProcessPendingEvents() override { ++calls; }
  std::atomic<int> calls{0};
};

TEST_F(RequestFaults, PumpingWaitKeepsTheWindowAliveAndStillEnds) {
  CountingPump pump;
  TimedRequestArgs args;
  args.timeLimit = 1;
  args.pumpMessages = true;
  args.pump = &pump;
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(TimedRequest(Url("/fault/hang"), args).empty());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_GT(pump.calls.load(), 5);

  // A quick answer comes back through the pumping wait as well.
  EXPECT_FALSE(TimedRequest(Url("/echo"), args).empty());
}

TEST_F(RequestFaults, CutBodyAndRedirectLoopEndCleanly) {
  TimedRequestArgs args;
  args.timeLimit = 10;
  Clock::time_point start = Clock::now();
  text::Bytes cut = TimedRequest(Url("/fault/cut?len=100000"), args);
  EXPECT_LT(cut.size(), 100000u);  // what arrived before the close, nothing more

  s_sim->ClearRequestLog();
  EXPECT_TRUE(TimedRequest(Url("/fault/loop"), args).empty());
  EXPECT_LE(s_sim->RequestLog().size(), 11u);  // the first request and ten redirects
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(RequestFaults, ManyRequestsAtOnce) {
  std::vector<std::thread> callers;
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] {
      std::string query = "/echo?n=" + std::to_string(i);
      text::Bytes body = TimedRequest(Url(query));
      if (body.find("GET " + query + " HTTP/1.1") == 0) ++answered;
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(answered.load(), 8);
}

}  // namespace
}  // namespace varnel::net
