#pragma once
// The one entry point for fetching an address with the request engine: runs
// HttpRequest on a worker thread of its own, waits for it for a bounded time
// and returns the body, or empty bytes when the exchange failed or ran out of
// time. A late exchange is cancelled and its thread joined, never killed.

#include <optional>
#include <string>

#include "ports/EventPump.h"
#include "text/Gbk.h"

namespace varnel::net {

// The limit of an exchange in seconds when its caller names none.
inline constexpr int kDefaultTimeLimit = 90;

// The twelve optional arguments. An output pointer that is set is a present
// argument: responseCookies switches on the cookie text of the response,
// responseHeaders the raw header block; both are left unchanged on failure.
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
  // Set to the address the exchange ended at (after redirects) when it completed.
  std::string* finalUrl = nullptr;
  ports::EventPump* pump = nullptr;  // the caller's window events; none: nothing to pump
};

text::Bytes TimedRequest(const std::string& url, const TimedRequestArgs& args = {});

// The limit of a call in seconds: the argument when present and above 0,
// else `defaultLimit` when above 0, else kDefaultTimeLimit.
int EffectiveTimeLimit(const std::optional<int>& timeLimit, int defaultLimit = kDefaultTimeLimit);

}  // namespace varnel::net
