// Exchanges of one thread share a kept connection; nothing else of one
// exchange reaches the next, and a stopped exchange does not leave its
// connection behind for the next.
#include <thread>

#include "NetTestSupport.h"
#include "core/net/CookieJar.h"
#include "core/net/HttpReadFile.h"
#include "core/net/TimedRequest.h"

namespace varnel::net {
namespace {

using testing::ReadEcho;
using testing::SimTest;

class KeptConnection : public SimTest {};

TEST_F(KeptConnection, OneThreadsExchangesShareOneConnection) {
  const std::string first = TimedRequest(Url("/peer"));
  ASSERT_EQ(first.rfind("127.0.0.1:", 0), 0u) << first;
  EXPECT_EQ(TimedRequest(Url("/peer")), first);
  EXPECT_EQ(HttpReadFile(Url("/peer")), first);  // downloads use it too

  std::string other;
  std::thread([&] { other = TimedRequest(Url("/peer")); }).join();
  EXPECT_FALSE(other.empty());
  EXPECT_NE(other, first);  // each thread has its own

  // A late exchange closes its connection; the next one opens a new one.
  TimedRequestArgs quick;
  quick.timeLimit = 1;
  EXPECT_EQ(TimedFetch(Url("/fault/hang"), quick).status, FetchStatus::TimedOut);
  const std::string after = TimedRequest(Url("/peer"));
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, first);
}

TEST_F(KeptConnection, NothingOfOneExchangeReachesTheNext) {
  Cookie cookie;
  cookie.domain = "127.0.0.1";
  cookie.name = "jar";
  cookie.value = "1";
  Jar().SetCookie(cookie);
  TimedRequestArgs withHeaders;
  withHeaders.headers = "X-Once: 1\r\n";
  withHeaders.cookies = "given=2";
  withHeaders.storeCookies = true;
  withHeaders.cookieJar = &Jar();
  auto echo = ReadEcho(TimedRequest(Url("/echo"), withHeaders));
  ASSERT_EQ(echo.Values("X-Once").size(), 1u);
  ASSERT_EQ(echo.Values("Cookie").size(), 1u);

  // A download after it: no header, cookie or jar cookie of the request.
  echo = ReadEcho(HttpReadFile(Url("/echo")));
  EXPECT_TRUE(echo.Values("X-Once").empty());
  EXPECT_TRUE(echo.Values("Cookie").empty());
  // A request with its own cookie text: that text alone.
  TimedRequestArgs own;
  own.cookies = "mine=3";
  echo = ReadEcho(TimedRequest(Url("/echo"), own));
  EXPECT_EQ(echo.Values("Cookie"), std::vector<std::string>{"mine=3"});
  EXPECT_TRUE(echo.Values("X-Once").empty());
}

// A window whose events start another exchange on the same thread while a
// pumping one is under way.
class FetchingPump : public ports::EventPump {
 public:
  explicit FetchingPump(std::string url) : m_url(std::move(url)) {}
  void ProcessPendingEvents() override {
    if (inner.empty()) inner = TimedRequest(m_url);
  }
  std::string inner;

 private:
  std::string m_url;
};

TEST_F(KeptConnection, AnExchangeStartedWhileOneIsUnderWayGetsItsOwn) {
  FetchingPump pump(Url("/echo?inner=1"));
  TimedRequestArgs args;
  args.pumpMessages = true;
  args.pump = &pump;
  const std::string outer = TimedRequest(Url("/fault/drip?len=5&ms=100"), args);
  EXPECT_EQ(outer, "01234");
  EXPECT_EQ(pump.inner.rfind("GET /echo?inner=1 HTTP/1.1\r\n", 0), 0u) << pump.inner;
}

}  // namespace
}  // namespace varnel::net
