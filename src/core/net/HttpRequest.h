#pragma once
// One plain-HTTP exchange on libcurl, run by TimedRequest on the calling
// thread over the thread's kept connection, within limits that stop it at its
// deadline, at its caller's word, or when its body grows past a cap.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/net/FetchResult.h"
#include "core/ports/EventPump.h"
#include "core/text/Gbk.h"

namespace varnel::net {

class CookieJar;

// The request of one exchange.
struct RequestDetails {
  std::string url;            // required
  std::string method;         // empty: GET
  std::string postData;       // request body, used only for POST
  std::string cookies;        // 'name=value; name2=value2' for the Cookie header
  bool wantCookies = false;   // build responseCookies
  std::string proxy;          // "host:port"; blank: direct connection
  std::string headers;        // extra header lines, each ending in CR LF
  std::string userName;       // server user name; blank: none
  std::string password;       // server password; blank: none
  bool wantHeaders = false;   // return the raw response header block
  bool storeCookies = false;  // put the response's cookies into the cookie store
  // The user's cookie store whose cookies go with the exchange and which
  // keeps what the server sets; none: only the exchange's own cookies.
  CookieJar* cookieJar = nullptr;
};

// The limits of one exchange, watched on the calling thread while it runs.
struct ExchangeLimits {
  std::chrono::steady_clock::time_point deadline;  // the end of the whole exchange
  std::function<bool()> cancelled;                 // asked every 100 ms at most apart; true stops it
  ports::EventPump* pump = nullptr;                // window events processed while it runs
  std::size_t maxBodyBytes = 0;                    // 0: no cap
};

// How the exchange ended and what it brought back. The results are set only
// when it ran to its end (`status` Done); a failed send leaves them empty.
struct RequestStatus {
  FetchStatus status = FetchStatus::Failed;
  std::string responseHeaders;  // raw header block of the final response when wantHeaders
  std::string responseCookies;  // 'a=1; c=3' from the Set-Cookie lines when wantCookies
  text::Bytes body;             // the body exactly as delivered
  std::string finalUrl;         // the address the exchange ended at, after redirects
  long httpStatus = 0;          // the final response's status code (0 when there was none)
};

// Runs the exchange of `request` within `limits`. An address the engine does not
// speak ("https://", no host, no usable port, control bytes) is Refused
// without a byte sent; a method other than GET and POST Failed likewise. An
// exchange stopped by its limits closes its connection; the others leave it
// open for the thread's next exchange.
RequestStatus HttpRequest(const RequestDetails& request, const ExchangeLimits& limits);

// The cookie text of a response header block: for every line containing
// "Set-Cookie" whose value (between "=" and ";") is not empty, the trimmed
// 'name=value' between "Set-Cookie:" and ";", joined by "; " and appended to
// `cookies`. Letter case counts: a 'set-cookie:' line adds nothing.
void AppendResponseCookies(std::string_view headerBlock, std::string& cookies);

// The user agent of the request engine.
inline constexpr const char* kEngineUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// The Accept line both HTTP paths send by default.
inline constexpr const char* kDefaultAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
// How many redirects a fetch follows before it gives up.
inline constexpr long kMaxRedirects = 10;

}  // namespace varnel::net
