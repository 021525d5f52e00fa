// Exchanges that go wrong: error pages, silent servers, cut bodies, endless
// redirects. Each ends cleanly, the way its fault calls for, and leaves
// nothing open.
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
  FetchResult silent = TimedFetch(Url("/fault/hang"), args);
  EXPECT_EQ(FetchStatusName(silent.status), std::string("timed out"));
  EXPECT_TRUE(silent.body.empty());
  EXPECT_EQ(headers, "kept");
  EXPECT_LE(SettledDescriptorCount(before), before);

  // The limit is the whole exchange's, not cut short: an answer that keeps
  // the client waiting for half of it still comes.
  EXPECT_EQ(TimedFetch(Url("/fault/picture/late/a.jpg?ms=1000"), args).status, FetchStatus::Done);
}

// A call that names no limit ends at the limit its caller set as the
// default: an answer whole after 4 s, which the built-in limit would let
// through, times out under a default of 1 s.
TEST_F(RequestFaults, CallersDefaultLimitEndsACallThatNamesNone) {
  const std::string fourSeconds = Url("/fault/drip?len=4&ms=1000");
  TimedRequestArgs args;
  args.defaultTimeLimit = 1;
  EXPECT_EQ(FetchStatusName(TimedFetch(fourSeconds, args).status), std::string("timed out"));
  args.timeLimit = 0;  // "none" as well
  EXPECT_EQ(FetchStatusName(TimedFetch(fourSeconds, args).status), std::string("timed out"));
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
  EXPECT_EQ(FetchStatusName(TimedFetch(Url("/fault/hang"), args).status), std::string("timed out"));
  EXPECT_GT(pump.calls.load(), 5);

  // A quick answer comes back through the pumping wait as well.
  EXPECT_FALSE(TimedRequest(Url("/echo"), args).empty());
}

TEST_F(RequestFaults, CutBodyAndRedirectLoopEndCleanly) {
  TimedRequestArgs args;
  args.timeLimit = 10;
  text::Bytes cut = TimedRequest(Url("/fault/cut?len=100000"), args);
  EXPECT_LT(cut.size(), 100000u);  // what arrived before the close, nothing more

  // The loop is given up after ten redirects, a failure and not the limit.
  s_sim->ClearRequestLog();
  FetchResult loop = TimedFetch(Url("/fault/loop"), args);
  EXPECT_EQ(FetchStatusName(loop.status), std::string("failed"));
  EXPECT_TRUE(loop.body.empty());
  EXPECT_LE(s_sim->RequestLog().size(), 11u);  // the first request and ten redirects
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
