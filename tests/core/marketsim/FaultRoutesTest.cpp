// The fault, cookie and echo routes do what the network tests rely on.

#include "market-sim/MarketSim.h"
#include "SimSuite.h"
#include "SimClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

using simtest::Fetch;
using simtest::FetchOptions;

namespace {

// Only the data directory is set; every other field keeps its SimOptions default.
marketsim::SimOptions SimAt(const char* dir) {
  marketsim::SimOptions options;
  options.dataDir = dir;
  return options;
}

using FaultRoutesTest = varnel::support::FreshSim;

TEST_F(FaultRoutesTest, EchoReturnsTheRawHeadInOrderAndTheBody) {
  FetchOptions options;
  // The %E4 escape lets the test show that body bytes come back undecoded.
  options.postData = "a=1&b=%E4";
  options.extraHeader = "X-Zeta: last-added";
  auto reply = Fetch(Url("/echo?q=1"), options);
  ASSERT_EQ(reply.code, CURLE_OK);
  // rfind at position 0 returning 0 means the echo body starts with the request line.
  EXPECT_EQ(reply.body.rfind("POST /echo?q=1 HTTP/1.1\r\n", 0), 0u) << reply.body;
  auto host = reply.body.find("Host: 127.0.0.1:");
  auto zeta = reply.body.find("X-Zeta: last-added\r\n");
  ASSERT_NE(host, std::string::npos);
  ASSERT_NE(zeta, std::string::npos);
  EXPECT_LT(host, zeta);  // curl sends Host first and our header after its own
  auto end = reply.body.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  // Skipping the four bytes of the blank line leaves exactly the posted body.
  EXPECT_EQ(reply.body.substr(end + 4), "a=1&b=%E4");
}

TEST_F(FaultRoutesTest, CookieRoutesWriteTheirHeaderLinesExactly) {
  struct Case {
    const char* path;
    const char* line;
  } cases[] = {
      {"/cookies/set", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=; path=/\r\nSet-Cookie: c=3; path=/\r\n"},
      {"/cookies/noterm", "Set-Cookie: n=9\r\n"},
      {"/cookies/lower", "set-cookie: low=1; path=/\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = Fetch(Url(c.path));
    ASSERT_EQ(reply.code, CURLE_OK) << c.path;
    EXPECT_EQ(reply.status, 200) << c.path;
    // Headers are searched for the exact bytes, so the letter case, the empty value b= and the
    // missing path on n=9 must all come back as written.
    EXPECT_NE(reply.headers.find(c.line), std::string::npos) << c.path << "\n" << reply.headers;
  }
}

TEST_F(FaultRoutesTest, CutClosesInTheMiddleOfTheBody) {
  auto reply = Fetch(Url("/fault/cut?len=1000"));
  // With len=1000 the route closes after sending 500 bytes, and curl reports the short transfer as
  // CURLE_PARTIAL_FILE.
  EXPECT_EQ(reply.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(reply.body.size(), 500u);
}

// How slowly the bytes come is the route's whole behaviour, and only the
// clock shows it: a lower bound, which load cannot make fail.
TEST_F(FaultRoutesTest, DripDeliversTheWholeBodySlowly) {
  auto start = std::chrono::steady_clock::now();
  auto reply = Fetch(Url("/fault/drip?len=5&ms=40"));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.body, "01234");
  // Five bytes at 40 ms each take at least 200 ms.
  EXPECT_GE(took, std::chrono::milliseconds(5 * 40));
}

TEST_F(FaultRoutesTest, DripIsCutShortByAClientTimeLimit) {
  FetchOptions options;
  options.timeoutMs = 300;
  // A hundred bytes at 100 ms each would take 10 s, so the 300 ms limit stops the transfer well
  // before the whole body arrives.
  auto reply = Fetch(Url("/fault/drip?len=100&ms=100"), options);
  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(reply.body.size(), 100u);
}

TEST_F(FaultRoutesTest, LoopRedirectsForever) {
  auto once = Fetch(Url("/fault/loop"));
  // Without following, a single fetch shows the 302 pointing back at its own path.
  EXPECT_EQ(once.status, 302);
  EXPECT_NE(once.headers.find("Location: /fault/loop\r\n"), std::string::npos);
  FetchOptions options;
  options.follow = true;
  options.maxRedirects = 7;
  // When following, curl stops after 7 redirects with CURLE_TOO_MANY_REDIRECTS.
  EXPECT_EQ(Fetch(Url("/fault/loop"), options).code, CURLE_TOO_MANY_REDIRECTS);
}

TEST_F(FaultRoutesTest, BigBodyHasTheAskedSizeAndPattern) {
  auto reply = Fetch(Url("/fault/big?mb=3"));
  ASSERT_EQ(reply.code, CURLE_OK);
  // 3u << 20 is 3145728 bytes.
  ASSERT_EQ(reply.body.size(), 3u << 20);
  for (size_t i : {size_t(0), size_t(15), size_t(65536 + 7), reply.body.size() - 1})
    EXPECT_EQ(reply.body[i], "0123456789abcdef"[i % 16]) << i;
}

TEST_F(FaultRoutesTest, ChunkedBigBodyAnnouncesNoLength) {
  auto reply = Fetch(Url("/fault/big?mb=2&chunked=1"));
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.headers.find("Content-Length:"), std::string::npos) << reply.headers;
  // curl removes the chunk framing, so the body size still comes out at 2 << 20.
  EXPECT_NE(reply.headers.find("Transfer-Encoding: chunked"), std::string::npos) << reply.headers;
  ASSERT_EQ(reply.body.size(), 2u << 20);
  for (size_t i : {size_t(0), size_t(65536 + 7), reply.body.size() - 1})
    EXPECT_EQ(reply.body[i], "0123456789abcdef"[i % 16]) << i;
}

TEST_F(FaultRoutesTest, PeerNamesTheClientsConnection) {
  // One handle keeps its connection: both answers name the same port.
  CURL* curl = curl_easy_init();
  std::string first, second;
  curl_easy_setopt(curl, CURLOPT_URL, Url("/peer").c_str());
  // Collect receives every piece of data along with the string set through CURLOPT_WRITEDATA.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, simtest::Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &first);
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  // The second transfer on the same handle writes into second, so the two answers can be compared.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &second);
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_EQ(first.rfind("127.0.0.1:", 0), 0u) << first;
  EXPECT_EQ(first, second);
  // A new handle, a new connection.
  EXPECT_NE(Fetch(Url("/peer")).body, first);
}

TEST_F(FaultRoutesTest, HangNeverAnswersAndDoesNotBlockStop) {
  FetchOptions options;
  options.timeoutMs = 300;
  auto reply = Fetch(Url("/fault/hang"), options);
  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT);
  // The route sends nothing before the time limit ends the request.
  EXPECT_TRUE(reply.body.empty());

  // A client still waiting when the server stops: Stop returns and the
  // client sees the connection end, long before its own limit.
  auto waiting = std::async(std::launch::async, [this] {
    FetchOptions patient;
    patient.timeoutMs = 60000;
    return Fetch(Url("/fault/hang"), patient);
  });
  while (sim->RequestLog().size() < 2) std::this_thread::yield();
  sim->Stop();
  auto late = waiting.get();
  EXPECT_NE(late.code, CURLE_OK);
  // The failure is neither success nor a timeout, so the connection was ended by the server
  // stopping.
  EXPECT_NE(late.code, CURLE_OPERATION_TIMEDOUT);
}

// Requests answered side by side count together, one after the other once
// each; clearing the log starts the count afresh.
TEST_F(FaultRoutesTest, PeakOfRequestsAnsweredAtOnce) {
  // Before any request the peak is 0.
  EXPECT_EQ(sim->PeakRequestsAtOnce(), 0);
  std::vector<std::future<simtest::Reply>> late;
  for (int i = 0; i < 3; ++i)
    late.push_back(std::async(std::launch::async, [this, i] {
      // Each picture request is held for 2000 ms, so all three are answered at the same time and
      // the peak reaches 3.
      return Fetch(Url("/fault/picture/late/p" + std::to_string(i) + ".jpg?ms=2000"));
    }));
  for (auto& reply : late) EXPECT_EQ(reply.get().status, 200);
  EXPECT_EQ(sim->PeakRequestsAtOnce(), 3);
  // Clearing the log also resets the peak; two echoes one after the other then give 1.
  sim->ClearRequestLog();
  Fetch(Url("/echo"));
  Fetch(Url("/echo"));
  EXPECT_EQ(sim->PeakRequestsAtOnce(), 1);
}

TEST_F(FaultRoutesTest, StatusRouteAndUnknownPaths) {
  EXPECT_EQ(Fetch(Url("/fault/status?code=503")).status, 503);
  EXPECT_EQ(Fetch(Url("/no/such/thing")).status, 404);
}

TEST_F(FaultRoutesTest, RequestLogKeepsTargetsInOrder) {
  Fetch(Url("/echo?x=1"));
  Fetch(Url("/fault/status?code=404&y=%C4%E3"));
  auto log = sim->RequestLog();
  ASSERT_EQ(log.size(), 2u);
  // Targets are logged as path plus query, with escapes left undecoded.
  EXPECT_EQ(log[0], "/echo?x=1");
  EXPECT_EQ(log[1], "/fault/status?code=404&y=%C4%E3");
  sim->ClearRequestLog();
  EXPECT_TRUE(sim->RequestLog().empty());
}

// The wait is the option's whole behaviour: a lower bound, which load cannot
// make fail.
TEST(MarketSimLatency, EveryResponseWaitsTheGivenTime) {
  // This test builds its own MarketSim so it can set latencyMs before Start.
  marketsim::SimOptions options = SimAt(VARNEL_SIM_DATA_DIR);
  options.latencyMs = 150;
  marketsim::MarketSim sim(options);
  ASSERT_TRUE(sim.Start());
  auto start = std::chrono::steady_clock::now();
  auto reply = Fetch(sim.BaseUrl() + "/echo");
  EXPECT_EQ(reply.code, CURLE_OK);
  // The reply cannot arrive sooner than the configured 150 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

}  // namespace
