// The request engine and the cookie jar: which cookies go out, which are
// kept, and the cookie text built from the Set-Cookie lines.
#include "NetTestSupport.h"
#include "core/net/CookieJar.h"
#include "core/net/HttpRequest.h"
#include "core/net/TimedRequest.h"
#include "core/text/AtomicFile.h"

#include <algorithm>

namespace varnel::net {
namespace {

using testing::ReadEcho;
using testing::SimTest;

class RequestCookies : public SimTest {
 protected:
  // A cookie of the jar for the simulator's host.
  static Cookie JarCookie(const std::string& name, const std::string& value) {
    Cookie cookie;
    cookie.domain = "127.0.0.1";
    cookie.name = name;
    cookie.value = value;
    return cookie;
  }
  // A timed request that goes with the test's cookie store.
  text::Bytes Fetch(const std::string& url, TimedRequestArgs args = {}) {
    args.cookieJar = &Jar();
    return TimedRequest(url, args);
  }
  std::vector<std::string> JarNames() {
    std::vector<std::string> names;
    for (const Cookie& cookie : Jar().AllCookies()) names.push_back(cookie.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RequestCookies, JarCookiesGoOutAndResponseCookiesComeIn) {
  Jar().SetCookie(JarCookie("j", "1"));
  auto echo = ReadEcho(Fetch(Url("/echo")));
  EXPECT_EQ(echo.Values("Cookie"), std::vector<std::string>{"j=1"});

  Fetch(Url("/cookies/set"));
  EXPECT_EQ(JarNames(), (std::vector<std::string>{"a", "b", "c", "j"}));
}

TEST_F(RequestCookies, ExplicitCookiesWithoutStoreLeaveTheJarAlone) {
  Jar().SetCookie(JarCookie("j", "1"));
  TimedRequestArgs args;
  args.cookies = "e=2; f=3";
  auto echo = ReadEcho(Fetch(Url("/echo"), args));
  EXPECT_EQ(echo.Values("Cookie"), std::vector<std::string>{"e=2; f=3"});

  Fetch(Url("/cookies/set"), args);
  EXPECT_EQ(JarNames(), std::vector<std::string>{"j"});
}

TEST_F(RequestCookies, ExplicitCookiesWithStoreAddTheJarAndKeepTheAnswer) {
  Jar().SetCookie(JarCookie("j", "1"));
  TimedRequestArgs args;
  args.cookies = "e=2";
  args.storeCookies = true;
  auto echo = ReadEcho(Fetch(Url("/echo"), args));
  auto sent = echo.Values("Cookie");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("j=1"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("e=2"), std::string::npos) << sent[0];

  Fetch(Url("/cookies/set"), args);
  EXPECT_EQ(JarNames(), (std::vector<std::string>{"a", "b", "c", "j"}));
}

TEST_F(RequestCookies, LastingCookiesReachTheFileAndExpiryRemovesThem) {
  std::vector<CookieChange> heard;
  int id = Jar().AddChangeListener([&](const CookieChange& change) { heard.push_back(change); });
  testing::RawServer setter(
      "HTTP/1.1 200 OK\r\nSet-Cookie: keep=1; Max-Age=3600; path=/\r\n"
      "Content-Length: 2\r\nConnection: close\r\n\r\nok");
  EXPECT_EQ(Fetch(setter.Url("/")), "ok");
  std::string content;
  ASSERT_TRUE(text::ReadWholeFile(m_jarFile, content));
  EXPECT_NE(content.find("127.0.0.1\tFALSE\t/\tFALSE\t"), std::string::npos) << content;
  EXPECT_NE(content.find("\tkeep\t1\n"), std::string::npos) << content;

  testing::RawServer remover(
      "HTTP/1.1 200 OK\r\nSet-Cookie: keep=; Max-Age=0; path=/\r\n"
      "Content-Length: 2\r\nConnection: close\r\n\r\nok");
  EXPECT_EQ(Fetch(remover.Url("/")), "ok");
  // The jar's cookie went out with the request that removed it.
  EXPECT_NE(remover.Heads().at(0).find("\r\nCookie: keep=1\r\n"), std::string::npos);
  EXPECT_TRUE(JarNames().empty());
  ASSERT_TRUE(text::ReadWholeFile(m_jarFile, content));
  EXPECT_EQ(content.find("keep"), std::string::npos) << content;
  Jar().RemoveChangeListener(id);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_FALSE(heard[0].removed);
  EXPECT_TRUE(heard[1].removed);
}

TEST_F(RequestCookies, ResponseCookiesFollowTheSliceRule) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/cookies/set", "a=1; c=3"},  // "b=" has an empty value
      {"/cookies/noterm", ""},       // no ";" after the value
      {"/cookies/lower", ""},        // "set-cookie:" is another header name here
      {"/echo", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string cookies = "stale";
    TimedRequestArgs args;
    args.responseCookies = &cookies;
    Fetch(Url(c.path), args);
    EXPECT_EQ(cookies, c.expected);
  }
}

TEST(ResponseCookieText, ExampleLinesAndAppending) {
  std::string cookies;
  AppendResponseCookies(
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=; path=/\r\n"
      "Set-Cookie: c=3; domain=x\r\nContent-Length: 0\r\n\r\n",
      cookies);
  EXPECT_EQ(cookies, "a=1; c=3");
  AppendResponseCookies("Set-Cookie:  d=4 ; path=/\r\n", cookies);
  EXPECT_EQ(cookies, "a=1; c=3; d=4");
  AppendResponseCookies("set-cookie: e=5; path=/\r\nX: Set-Cookie\r\n", cookies);
  EXPECT_EQ(cookies, "a=1; c=3; d=4");
}

// market-sim's sign-in page: the session it sets reaches the next listing
// request of a shop, as a sign-in in the sign-in window reaches collection.
TEST_F(RequestCookies, SignInSessionReachesTheNextListingRequest) {
  const std::string form = Fetch(Url("/signin.htm"));
  EXPECT_NE(form.find("<form id=\"signin\" method=\"post\" action=\"/signin.htm\">"), std::string::npos);

  TimedRequestArgs signIn;
  signIn.method = "POST";
  signIn.postData = "user=demo";
  std::string finalUrl;
  signIn.finalUrl = &finalUrl;
  EXPECT_NE(Fetch(Url("/signin.htm"), signIn).find("已登录"), std::string::npos);
  EXPECT_EQ(finalUrl, Url("/signin.htm"));

  std::string session;
  for (const Cookie& cookie : Jar().AllCookies())
    if (cookie.name == "simsession" && cookie.domain == "putong.localhost") session = cookie.value;
  ASSERT_FALSE(session.empty());

  s_sim->ClearRequestLog();
  const std::string shop = "http://putong.localhost:" + std::to_string(s_sim->Port());
  EXPECT_FALSE(Fetch(shop + "/page/offerlist.htm").empty());
  const auto log = s_sim->LoggedRequests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].line, "putong.localhost/page/offerlist.htm");
  EXPECT_EQ(log[0].cookie, "simsession=" + session);
}

// A request handed no cookie store sends no stored cookie and keeps none.
TEST_F(RequestCookies, WithoutAStoreNoStoredCookieGoesOrStays) {
  Jar().SetCookie(JarCookie("j", "1"));
  auto echo = ReadEcho(TimedRequest(Url("/echo")));
  EXPECT_TRUE(echo.Values("Cookie").empty());
  TimedRequest(Url("/cookies/set"));
  EXPECT_EQ(JarNames(), std::vector<std::string>{"j"});
  // Nor does the handle the thread keeps carry the server's cookies on.
  echo = ReadEcho(TimedRequest(Url("/echo")));
  EXPECT_TRUE(echo.Values("Cookie").empty());
}

// A pass whose session could carry more than a value into the header sets nothing.
TEST_F(RequestCookies, SignInPassRefusesASessionThatIsNotPlainText) {
  Fetch(Url("/signin/pass?session=a%3Bb&hop=0"));
  EXPECT_TRUE(Jar().AllCookies().empty());
}

}  // namespace
}  // namespace varnel::net
