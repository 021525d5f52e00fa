#include "core/net/TimedRequest.h"

#include <chrono>

#include "core/net/HttpRequest.h"

namespace varnel::net {
namespace {

RequestDetails DetailsFrom(const std::string& url, const TimedRequestArgs& args) {
  RequestDetails request;
  request.url = url;
  request.method = args.method.value_or("");
  request.postData = args.postData.value_or("");
  request.cookies = args.cookies.value_or("");
  request.wantCookies = args.responseCookies != nullptr;
  request.proxy = args.proxy.value_or("");
  request.headers = args.headers.value_or("");
  request.userName = args.userName.value_or("");
  request.password = args.password.value_or("");
  request.wantHeaders = args.responseHeaders != nullptr;
  request.storeCookies = args.storeCookies.value_or(false);
  request.cookieJar = args.cookieJar;
  return request;
}

}  // namespace

int EffectiveTimeLimit(const std::optional<int>& timeLimit, int defaultLimit) {
  if (timeLimit && *timeLimit > 0) return *timeLimit;
  return defaultLimit > 0 ? defaultLimit : kDefaultTimeLimit;
}

FetchResult TimedFetch(const std::string& url, const TimedRequestArgs& args) {
  ExchangeLimits limits;
  // The limit bounds the whole exchange, also while the caller's window is
  // pumped: the pump cannot tell whether window input arrived, and a limit
  // restarted at every slice would let a silent server hold the caller forever.
  limits.deadline = std::chrono::steady_clock::now() +
                    std::chrono::seconds(EffectiveTimeLimit(args.timeLimit, args.defaultTimeLimit));
  limits.cancelled = args.cancelled;
  if (args.pumpMessages.value_or(false)) limits.pump = args.pump;
  limits.maxBodyBytes = args.maxBodyBytes.value_or(0);

  FetchResult result;
  RequestStatus status;
  try {
    status = HttpRequest(DetailsFrom(url, args), limits);
  } catch (...) {
    return result;  // nothing leaves an exchange; one that threw failed
  }
  result.status = status.status;
  result.finalUrl = status.finalUrl;
  result.httpStatus = status.httpStatus;
  if (!result.Ok()) return result;
  if (args.responseHeaders) *args.responseHeaders = std::move(status.responseHeaders);
  if (args.responseCookies) *args.responseCookies = std::move(status.responseCookies);
  if (args.finalUrl) *args.finalUrl = status.finalUrl;
  result.body = std::move(status.body);
  return result;
}

text::Bytes TimedRequest(const std::string& url, const TimedRequestArgs& args) { return TimedFetch(url, args).body; }

}  // namespace varnel::net
