// The second HTTP path: its headers, its cookie text, and its distance from
// the jar.
#include <chrono>

#include "NetTestSupport.h"
#include "core/net/CookieJar.h"
#include "core/net/XmlHttpFetch.h"

namespace varnel::net {
namespace {

using testing::ReadEcho;
using testing::SimTest;

// Before each test the jar holds one cookie, "jar=1" for the simulator's host, so the tests can
// show that this path neither sends nor changes it.
class XmlHttp : public SimTest {
 protected:
  void SetUp() override {
    // Runs first because the base set-up provides Jar() and the simulator.
    SimTest::SetUp();
    Cookie cookie;
    cookie.domain = "127.0.0.1";
    cookie.name = "jar";
    cookie.value = "1";
    Jar().SetCookie(cookie);
  }
};

TEST_F(XmlHttp, HeadersInOrderAndNoJarCookie) {
  std::string url = Url("/echo");
  auto echo = ReadEcho(XmlHttpFetch(url));
  EXPECT_EQ(echo.requestLine, "GET /echo HTTP/1.1");
  EXPECT_TRUE(echo.Values("Cookie").empty());
  EXPECT_TRUE(echo.body.empty());
  // Only the headers this path sets, plus Cookie, are kept, so the order check ignores whatever
  // else goes on the wire; the jar cookie must not appear among them.
  std::vector<std::string> names = echo.Names();
  std::vector<std::string> ours;
  for (const std::string& name : names) {
    if (name == "Referer" || name == "Accept" || name == "Accept-Language" || name == "Content-Type" ||
        name == "Cookie") {
      ours.push_back(name);
    }
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Referer", "Accept", "Accept-Language", "Content-Type"}));
  EXPECT_EQ(echo.Values("Referer"), std::vector<std::string>{url});
  EXPECT_EQ(echo.Values("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});

  // The caller's cookie text, referrer and method replace the defaults: Cookie carries exactly
  // "q=5", never the jar's "jar=1".
  XmlHttpArgs args;
  args.cookies = "q=5";
  args.referrer = "http://ref.example/";
  args.method = "POST";
  args.postData = "a=b";
  echo = ReadEcho(XmlHttpFetch(url, args));
  EXPECT_EQ(echo.requestLine, "POST /echo HTTP/1.1");
  EXPECT_EQ(echo.Values("Cookie"), std::vector<std::string>{"q=5"});
  EXPECT_EQ(echo.Values("Referer"), std::vector<std::string>{"http://ref.example/"});
  EXPECT_EQ(echo.body, "a=b");
}

TEST_F(XmlHttp, ResponseCookiesAreAppendedAndNotStored) {
  std::string cookies = "x=1";
  XmlHttpArgs args;
  args.responseCookies = &cookies;
  XmlHttpFetch(Url("/cookies/set"), args);
  // Response cookies are joined after the existing text with "; ": "x=1" plus "a=1" and "c=3" (the
  // empty "b=" dropped) gives "x=1; a=1; c=3".
  EXPECT_EQ(cookies, "x=1; a=1; c=3");
  auto all = Jar().AllCookies();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "jar");
}

TEST_F(XmlHttp, PhaseLimits) {
  // The limit is given in seconds and returned in milliseconds: absent or 0 gives 15000, 3 gives
  // 3000.
  EXPECT_EQ(XmlHttpPhaseLimitMs(std::nullopt), 15000);
  EXPECT_EQ(XmlHttpPhaseLimitMs(0), 15000);
  EXPECT_EQ(XmlHttpPhaseLimitMs(3), 3000);

  // With 1 s a phase a silent server times out, and so does one that would
  // answer after 6 s, well inside the default of 15 s a phase.
  XmlHttpArgs args;
  args.timeout = 1;
  // XmlHttpFetch gives empty bytes on a timeout, while XmlFetch reports the status itself.
  EXPECT_TRUE(XmlHttpFetch(Url("/fault/hang"), args).empty());
  EXPECT_EQ(FetchStatusName(XmlFetch(Url("/fault/hang"), args).status), std::string("timed out"));
  EXPECT_EQ(FetchStatusName(XmlFetch(Url("/fault/picture/late/a.jpg?ms=6000"), args).status),
            std::string("timed out"));
}

TEST_F(XmlHttp, ErrorPageBodyIsReturned) { EXPECT_FALSE(XmlHttpFetch(Url("/fault/status?code=500")).empty()); }

TEST_F(XmlHttp, BodyCapEndsTheFetchOneBytePastIt) {
  XmlHttpArgs args;
  args.maxBodyBytes = 100000;
  const text::Bytes cut = XmlHttpFetch(Url("/fault/big?mb=2"), args);
  // A cap of 100000 lets one byte more through, 100001, before the fetch stops.
  EXPECT_EQ(cut.size(), 100001u);
  EXPECT_EQ(cut.substr(0, 16), "0123456789abcdef");
  // 2u << 20 is 2097152, the whole 2 MB body, so nothing is cut.
  args.maxBodyBytes = 2u << 20;  // exactly the body: all of it
  EXPECT_EQ(XmlHttpFetch(Url("/fault/big?mb=2"), args).size(), 2u << 20);
}

}  // namespace
}  // namespace varnel::net
