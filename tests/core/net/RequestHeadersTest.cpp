// What the request engine puts on the wire: the request line, the default
// headers and their suppression, the POST rules, and the methods it refuses.
#include "NetTestSupport.h"
#include "core/net/HttpRequest.h"
#include "core/net/TimedRequest.h"

#include <algorithm>

namespace varnel::net {
namespace {

using testing::ReadEcho;
using testing::SimTest;

class RequestHeaders : public SimTest {};

constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

TEST_F(RequestHeaders, PlainGetCarriesTheDefaultsInOrder) {
  std::string url = Url("/echo?q=1");
  auto echo = ReadEcho(TimedRequest(url));
  EXPECT_EQ(echo.requestLine, "GET /echo?q=1 HTTP/1.1");
  EXPECT_EQ(echo.Values("User-Agent"), std::vector<std::string>{"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"});
  EXPECT_EQ(echo.Values("Accept"), std::vector<std::string>{kAccept});
  EXPECT_EQ(echo.Values("Referer"), std::vector<std::string>{url});
  EXPECT_EQ(echo.Values("Accept-Language"), std::vector<std::string>{"zh-cn"});
  EXPECT_TRUE(echo.Values("Accept-Encoding").empty());
  EXPECT_TRUE(echo.Values("Cookie").empty());
  // The defaults follow one another in their order.
  auto names = echo.Names();
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("Accept"), at("Referer"));
  EXPECT_LT(at("Referer"), at("Accept-Language"));
}

TEST_F(RequestHeaders, MixedCaseHostAndPortReachTheLowerCasedHost) {
  // "LocalHost" resolves to loopback; the engine connects to the lower-cased
  // host on the given port and requests the path with its query.
  std::string url = "http://LocalHost:" + std::to_string(s_sim->Port()) + "/echo?a=B";
  auto echo = ReadEcho(TimedRequest(url));
  EXPECT_EQ(echo.requestLine, "GET /echo?a=B HTTP/1.1");
  EXPECT_EQ(echo.Values("Host"), std::vector<std::string>{"localhost:" + std::to_string(s_sim->Port())});
  EXPECT_EQ(echo.Values("Referer"), std::vector<std::string>{url});  // the address unchanged
}

TEST_F(RequestHeaders, CallerHeadersSuppressDefaultsWhateverTheirCase) {
  struct Case {
    const char* headers;
    std::vector<std::string> accept, referer, language;
  } cases[] = {
      {"accept: text/html\r\n", {"text/html"}, {"R"}, {"zh-cn"}},
      {"ACCEPT-LANGUAGE: en\r\nX-Extra: 1\r\n", {kAccept}, {"R"}, {"en"}},
      {"referer: http://elsewhere/\r\n", {kAccept}, {"http://elsewhere/"}, {"zh-cn"}},
      // "Accept-Language: " contains no "Accept: ", so Accept is still added.
      {"Accept-Language: fr\r\n", {kAccept}, {"R"}, {"fr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    std::string url = Url("/echo");
    TimedRequestArgs args;
    args.headers = c.headers;
    auto echo = ReadEcho(TimedRequest(url, args));
    EXPECT_EQ(echo.Values("Accept"), c.accept);
    std::vector<std::string> referer = c.referer;
    if (referer == std::vector<std::string>{"R"}) referer = {url};
    EXPECT_EQ(echo.Values("Referer"), referer);
    EXPECT_EQ(echo.Values("Accept-Language"), c.language);
  }
}

TEST_F(RequestHeaders, PostWithDataAddsTypeAndOneTrueLength) {
  TimedRequestArgs args;
  args.method = "POST";
  args.postData = "k=v&x=1";
  auto echo = ReadEcho(TimedRequest(Url("/echo"), args));
  EXPECT_EQ(echo.requestLine, "POST /echo HTTP/1.1");
  EXPECT_EQ(echo.Values("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
  EXPECT_EQ(echo.Values("Content-Length"), std::vector<std::string>{"7"});
  EXPECT_EQ(echo.body, "k=v&x=1");

  // The caller's own type stays; a wrong length of the caller's is replaced.
  args.headers = "content-type: text/plain\r\nContent-Length: 999\r\n";
  echo = ReadEcho(TimedRequest(Url("/echo"), args));
  EXPECT_EQ(echo.Values("Content-Type"), std::vector<std::string>{"text/plain"});
  EXPECT_EQ(echo.Values("Content-Length"), std::vector<std::string>{"7"});
  EXPECT_EQ(echo.body, "k=v&x=1");
}

TEST_F(RequestHeaders, PostWithoutDataSendsNeitherTypeNorLength) {
  // The simulator would wait for a body that is never announced, so a raw
  // server shows this request head.
  testing::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  TimedRequestArgs args;
  args.method = "POST";
  args.postData = "";
  EXPECT_EQ(TimedRequest(server.Url("/form"), args), "ok");
  ASSERT_EQ(server.Heads().size(), 1u);
  auto echo = ReadEcho(server.Heads()[0]);
  EXPECT_EQ(echo.requestLine, "POST /form HTTP/1.1");
  EXPECT_TRUE(echo.Values("Content-Type").empty());
  EXPECT_TRUE(echo.Values("Content-Length").empty());
  EXPECT_EQ(echo.Values("Accept-Language"), std::vector<std::string>{"zh-cn"});
}

TEST_F(RequestHeaders, OtherMethodsAndSecureAddressesGiveEmptyBytesWithoutSending) {
  for (const char* method : {"HEAD", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    std::string headers = "kept";
    TimedRequestArgs args;
    args.method = method;
    args.responseHeaders = &headers;
    EXPECT_TRUE(TimedRequest(Url("/echo"), args).empty());
    EXPECT_EQ(headers, "kept");
  }
  std::string secure = "https://127.0.0.1:" + std::to_string(s_sim->Port()) + "/echo";
  EXPECT_TRUE(TimedRequest(secure).empty());
  EXPECT_TRUE(s_sim->RequestLog().empty());
}

TEST_F(RequestHeaders, ResponseHeadersHoldTheRawBlockOfTheFinalAnswer) {
  std::string headers = "before";
  TimedRequestArgs args;
  args.responseHeaders = &headers;
  TimedRequest(Url("/cookies/set"), args);
  EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u) << headers;
  EXPECT_NE(headers.find("\r\nSet-Cookie: a=1; path=/\r\n"), std::string::npos) << headers;
}

TEST(RequestLimit, ArgumentOrServiceSetting) {
  EXPECT_EQ(EffectiveTimeLimit(std::nullopt), 90);
  EXPECT_EQ(EffectiveTimeLimit(0), 90);
  EXPECT_EQ(EffectiveTimeLimit(-4), 90);
  EXPECT_EQ(EffectiveTimeLimit(5), 5);
  // The caller's RequestTimeLimit stands in for a limit the call leaves out.
  EXPECT_EQ(EffectiveTimeLimit(std::nullopt, 7), 7);
  EXPECT_EQ(EffectiveTimeLimit(0, 7), 7);
  EXPECT_EQ(EffectiveTimeLimit(3, 7), 3);
  EXPECT_EQ(EffectiveTimeLimit(std::nullopt, 0), 90);
  EXPECT_EQ(EffectiveTimeLimit(std::nullopt, 90), 90);
}

}  // namespace
}  // namespace varnel::net
