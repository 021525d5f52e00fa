// How each exchange ends, one layer below the faces that give only bytes:
// refused addresses, failures, caps, the limit of the whole exchange and the
// caller's cancel, for the timed request, the file download and the XML-HTTP
// fetch alike.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "NetTestSupport.h"
#include "core/net/HttpReadFile.h"
#include "core/net/TimedRequest.h"
#include "core/net/XmlHttpFetch.h"

namespace varnel::net {
namespace {

using testing::SimTest;
using Clock = std::chrono::steady_clock;

class ExchangeStatus : public SimTest {
 protected:
  // An address on 127.0.0.1 where nothing listens.
  static std::string ClosedPortUrl(const std::string& path) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
  }
  static TimedRequestArgs Capped(std::size_t bytes) {
    TimedRequestArgs args;
    args.maxBodyBytes = bytes;
    return args;
  }
  static ReadFileArgs CappedFile(std::size_t bytes) {
    ReadFileArgs args;
    args.maxBodyBytes = bytes;
    return args;
  }
};

struct Case {
  std::string what;
  std::function<FetchResult()> fetch;
  FetchStatus expected;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    FetchResult result = c.fetch();
    EXPECT_EQ(FetchStatusName(result.status), std::string(FetchStatusName(c.expected))) << c.what;
    if (!result.Ok()) {
      EXPECT_TRUE(result.body.empty()) << c.what;
    }
  }
}

TEST_F(ExchangeStatus, TimedRequestTellsRefusedFailedAndTooLargeApart) {
  const std::string hostAndPort = Url("").substr(std::string("http://").size());
  const std::size_t mib = 1u << 20;
  TimedRequestArgs head;
  head.method = "HEAD";
  Check({
      {"https address", [&] { return TimedFetch("https://" + hostAndPort + "/echo"); }, FetchStatus::Refused},
      {"no host", [] { return TimedFetch("http:///echo"); }, FetchStatus::Refused},
      {"no such port", [] { return TimedFetch("http://127.0.0.1:99999/echo"); }, FetchStatus::Refused},
      {"control byte", [&] { return TimedFetch(Url("/echo?a=\x01")); }, FetchStatus::Refused},
      {"nobody listening", [] { return TimedFetch(ClosedPortUrl("/echo")); }, FetchStatus::Failed},
      {"cut mid-body", [&] { return TimedFetch(Url("/fault/cut?len=100000")); }, FetchStatus::Failed},
      {"HEAD", [&] { return TimedFetch(Url("/echo"), head); }, FetchStatus::Failed},
      {"error page", [&] { return TimedFetch(Url("/fault/status?code=404")); }, FetchStatus::Done},
      {"announced past cap", [&] { return TimedFetch(Url("/fault/big?mb=2"), Capped(mib)); }, FetchStatus::TooLarge},
      {"sent past cap", [&] { return TimedFetch(Url("/fault/big?mb=2&chunked=1"), Capped(mib)); },
       FetchStatus::TooLarge},
      {"exactly the cap", [&] { return TimedFetch(Url("/fault/big?mb=1&chunked=1"), Capped(mib)); }, FetchStatus::Done},
  });
  // The face gives the body of a completed exchange only.
  EXPECT_TRUE(TimedRequest(Url("/fault/big?mb=2"), Capped(mib)).empty());
  EXPECT_EQ(TimedRequest(Url("/fault/big?mb=1"), Capped(mib)).size(), mib);
  // A completed exchange tells where it ended.
  FetchResult echoed = TimedFetch(Url("/echo"));
  EXPECT_TRUE(echoed.Ok());
  EXPECT_EQ(echoed.finalUrl, Url("/echo"));
}

TEST_F(ExchangeStatus, FileDownloadAndXmlFetchTellTheirEndsApart) {
  const std::size_t mib = 1u << 20;
  testing::RawServer toFile(
      "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n"
      "Connection: close\r\n\r\n");
  XmlHttpArgs capped;
  capped.maxBodyBytes = mib;
  Check({
      {"file address", [] { return FetchFile("file:///etc/hostname"); }, FetchStatus::Refused},
      {"ftp address", [] { return FetchFile("ftp://127.0.0.1/x"); }, FetchStatus::Refused},
      {"redirect to a file", [&] { return FetchFile(toFile.Url("/pic.jpg")); }, FetchStatus::Refused},
      {"not found", [&] { return FetchFile(Url("/fault/status?code=404")); }, FetchStatus::Failed},
      {"redirect loop", [&] { return FetchFile(Url("/fault/loop")); }, FetchStatus::Failed},
      {"nobody listening", [] { return FetchFile(ClosedPortUrl("/a.jpg")); }, FetchStatus::Failed},
      {"announced past cap", [&] { return FetchFile(Url("/fault/big?mb=2"), CappedFile(mib)); }, FetchStatus::TooLarge},
      {"sent past cap", [&] { return FetchFile(Url("/fault/big?mb=2&chunked=1"), CappedFile(mib)); },
       FetchStatus::TooLarge},
      {"a picture", [&] { return FetchFile(Url("/img/a.png")); }, FetchStatus::Done},
      {"xml: ftp address", [] { return XmlFetch("ftp://127.0.0.1/x"); }, FetchStatus::Refused},
      {"xml: nobody listening", [] { return XmlFetch(ClosedPortUrl("/logo.xml")); }, FetchStatus::Failed},
      {"xml: sent past cap", [&] { return XmlFetch(Url("/fault/big?mb=2&chunked=1"), capped); }, FetchStatus::TooLarge},
      {"xml: error page", [&] { return XmlFetch(Url("/fault/status?code=500")); }, FetchStatus::Done},
  });
  ReadFileArgs exact = CappedFile(mib);
  EXPECT_EQ(HttpReadFile(Url("/fault/big?mb=1"), exact).size(), mib);
  EXPECT_TRUE(HttpReadFile(Url("/fault/big?mb=2"), exact).empty());
}

// Servers that send a byte a second, or nothing: every exchange ends at the
// limit of the whole of it as TimedOut, whatever trickles in. The dripped
// answers would be whole after 8 s, well inside the built-in limits: only the
// limit each case sets (3 or 4 s) can end them. They run side by side, each
// on a thread of its own.
TEST_F(ExchangeStatus, SlowServersCannotHoldAnExchangePastItsLimit) {
  const std::string drip = Url("/fault/drip?len=8&ms=1000");
  // Two bytes a second: fast enough for the XML fetch's rule of a byte a
  // second per phase, so only the limit of the whole ends it.
  const std::string quickerDrip = Url("/fault/drip?len=16&ms=500");
  TimedRequestArgs timed;
  timed.timeLimit = 3;
  TimedRequestArgs byDefault;
  byDefault.defaultTimeLimit = 3;
  TimedRequestArgs pumped = timed;
  pumped.pumpMessages = true;
  struct NoWindow : ports::EventPump {
    void ProcessPendingEvents() override {}
  } noWindow;
  pumped.pump = &noWindow;
  ReadFileArgs file;
  file.timeLimit = 3;
  XmlHttpArgs xml;
  xml.timeout = 1;  // four phases of 1 s
  std::vector<Case> cases = {
      {"timed request, dripping", [&] { return TimedFetch(drip, timed); }, FetchStatus::TimedOut},
      {"timed request, the caller's default", [&] { return TimedFetch(drip, byDefault); }, FetchStatus::TimedOut},
      {"timed request, pumping", [&] { return TimedFetch(drip, pumped); }, FetchStatus::TimedOut},
      {"timed request, silent", [&] { return TimedFetch(Url("/fault/hang"), timed); }, FetchStatus::TimedOut},
      {"file download, dripping", [&] { return FetchFile(drip, file); }, FetchStatus::TimedOut},
      {"xml fetch, dripping", [&] { return XmlFetch(quickerDrip, xml); }, FetchStatus::TimedOut},
  };
  std::vector<std::future<FetchResult>> running;
  for (const Case& c : cases) running.push_back(std::async(std::launch::async, c.fetch));
  for (size_t i = 0; i < cases.size(); ++i) {
    FetchResult result = running[i].get();
    EXPECT_EQ(FetchStatusName(result.status), std::string(FetchStatusName(cases[i].expected))) << cases[i].what;
    EXPECT_TRUE(result.body.empty()) << cases[i].what;
  }
}

// The caller stops an exchange from another thread (a run the user stopped):
// it ends as Cancelled long before its limit.
TEST_F(ExchangeStatus, CancelledExchangesEndAtOnce) {
  std::atomic<bool> stop{false};
  auto cancelled = [&] { return stop.load(); };
  TimedRequestArgs timed;
  timed.timeLimit = 60;
  timed.cancelled = cancelled;
  ReadFileArgs file;
  file.timeLimit = 60;
  file.cancelled = cancelled;
  Clock::time_point start = Clock::now();
  auto silent = std::async(std::launch::async, [&] { return TimedFetch(Url("/fault/hang"), timed); });
  auto dripping = std::async(std::launch::async, [&] { return FetchFile(Url("/fault/drip?len=100&ms=1000"), file); });
  while (s_sim->RequestLog().size() < 2) std::this_thread::yield();
  stop = true;
  EXPECT_EQ(silent.get().status, FetchStatus::Cancelled);
  EXPECT_EQ(dripping.get().status, FetchStatus::Cancelled);
  // Both would run to their limit of 60 s; ending at the stop rather than
  // there is what the clock alone can tell, so one bound stays, far from both.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));

  // Asked before it starts, an exchange ends at once with nothing sent.
  s_sim->ClearRequestLog();
  EXPECT_EQ(TimedFetch(Url("/echo"), timed).status, FetchStatus::Cancelled);
  EXPECT_EQ(FetchFile(Url("/echo"), file).status, FetchStatus::Cancelled);
  EXPECT_TRUE(s_sim->RequestLog().empty());
}

// Peak resident memory of the process in bytes.
std::size_t PeakResident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// A body far past the cap is cut where the cap is, not read whole first.
TEST_F(ExchangeStatus, AnOversizedBodyIsNotHeldInMemory) {
  const std::size_t before = PeakResident();
  EXPECT_EQ(TimedFetch(Url("/fault/big?mb=256&chunked=1"), Capped(1u << 20)).status, FetchStatus::TooLarge);
  EXPECT_EQ(FetchFile(Url("/fault/big?mb=256&chunked=1"), CappedFile(1u << 20)).status, FetchStatus::TooLarge);
  EXPECT_LT(PeakResident() - before, 64u << 20);
}

}  // namespace
}  // namespace varnel::net
