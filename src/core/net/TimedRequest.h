#pragma once
// The one entry point for fetching an address with the request engine: runs
// the exchange under a limit for the whole of it and returns the body, or
// empty bytes when the exchange failed, ran out of time, was cancelled or
// brought more than its cap. Exchanges of one thread share its kept
// connection; a late exchange is stopped and its connection closed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/net/FetchResult.h"
#include "core/ports/EventPump.h"
#include "core/text/Gbk.h"

namespace varnel::net {

class CookieJar;

// The limit of an exchange in seconds when its caller names none.
inline constexpr int kDefaultTimeLimit = 90;

// The optional arguments. An output pointer that is set is a present
// argument: responseCookies switches on the cookie text of the response,
// responseHeaders the raw header block; both are left unchanged unless the
// exchange completed.
struct TimedRequestArgs {
  std::optional<std::string> method, postData, cookies;
  std::string* responseCookies = nullptr;
  std::optional<std::string> proxy;
  std::optional<int> timeLimit;  // seconds; absent or 0: defaultTimeLimit
  // The limit when the call names none: the caller's RequestTimeLimit of service.ini.
  int defaultTimeLimit = kDefaultTimeLimit;
  std::optional<bool> pumpMessages;  // keep the caller's window alive while waiting
  std::optional<std::string> headers, userName, password;
  std::string* responseHeaders = nullptr;
  std::optional<bool> storeCookies;
  // The user's cookie store the exchange goes with (sends its cookies, keeps
  // what the server sets); none: no stored cookie is sent or kept.
  CookieJar* cookieJar = nullptr;
  // Set to the address the exchange ended at (after redirects) when it completed.
  std::string* finalUrl = nullptr;
  ports::EventPump* pump = nullptr;  // the caller's window events; none: nothing to pump
  // The most body bytes taken: an answer that announces or sends more ends
  // at once as TooLarge. Absent or 0: no cap.
  std::optional<std::size_t> maxBodyBytes;
  // Asked every 100 ms at most apart while the exchange runs; true stops it
  // as Cancelled (a run that the user stopped).
  std::function<bool()> cancelled;
};

// The exchange with how it ended; the body only when it completed.
FetchResult TimedFetch(const std::string& url, const TimedRequestArgs& args = {});

// The body of TimedFetch, empty on every failure.
text::Bytes TimedRequest(const std::string& url, const TimedRequestArgs& args = {});

// The limit of a call in seconds: the argument when present and above 0,
// else `defaultLimit` when above 0, else kDefaultTimeLimit.
int EffectiveTimeLimit(const std::optional<int>& timeLimit, int defaultLimit = kDefaultTimeLimit);

}  // namespace varnel::net
