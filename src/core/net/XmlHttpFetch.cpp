#include "core/net/XmlHttpFetch.h"

#include <cstring>

#include "core/net/CurlHandle.h"
#include "core/net/HttpRequest.h"
#include "core/text/TextRoutines.h"

namespace varnel::net {
namespace {

// The header text without its status line, as the request object's
// all-response-headers text gives it.
std::string HeadersWithoutStatusLine(const std::string& block) {
  size_t end = block.find("\r\n");
  if (block.rfind("HTTP/", 0) != 0 || end == std::string::npos) return block;
  return block.substr(end + 2);
}

void SetMethodAndBody(CURL* handle, const std::string& method, const std::string& body) {
  if (method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    return;
  }
  if (method == "POST" || !body.empty()) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  if (method != "POST" && method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET" && !body.empty()) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
  }
}

// The header lines the request object sends by itself, and the caller's
// cookies; kept alive until the transfer ends.
HeaderList RequestHeaders(const std::string& referrer, const std::string& cookies) {
  HeaderList headers;
  AppendHeaderLines(headers, "Referer: " + referrer);
  AppendHeaderLines(headers, std::string("Accept: ") + kDefaultAccept);
  AppendHeaderLines(headers, "Accept-Language: zh-cn");
  AppendHeaderLines(headers, "Content-Type: application/x-www-form-urlencoded");
  if (!cookies.empty()) AppendHeaderLines(headers, "Cookie: " + cookies);
  headers.Append("Expect:");
  return headers;
}

// One limit for each phase: name resolution and connection, then sending and
// receiving, where a span of the limit without a byte ends the fetch; and
// their sum for the whole, so that a server sending a byte now and then
// cannot hold the caller either.
void SetTimeLimits(CURL* handle, const std::optional<int>& timeout) {
  const long limitMs = XmlHttpPhaseLimitMs(timeout);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limitMs);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, (limitMs + 999) / 1000);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, XmlHttpWholeLimitMs(timeout));
}

// What one fetch brought: its status, and the body kept also when it was cut
// at the cap, for the face that hands the cut body on.
struct Outcome {
  FetchStatus status = FetchStatus::Failed;
  text::Bytes body;
  std::string finalUrl;
  long httpStatus = 0;
  std::string error;
};

Outcome Exchange(const std::string& url, const XmlHttpArgs& args, ports::MessageSink* messages) {
  Outcome outcome;
  EasyHandle easy = MakeEasyHandle();
  if (!easy) {
    if (messages) messages->ShowMessage("系统不支持本操作", "信息：");
    return outcome;
  }
  CURL* handle = easy.get();
  std::string method = args.method.value_or("");
  if (method.empty()) method = "GET";
  std::string referrer = args.referrer.value_or("");
  if (referrer.empty()) referrer = url;
  std::string body = args.postData.value_or("");
  std::string cookies = args.cookies.value_or("");
  std::string proxy = args.proxy.value_or("");

  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kEngineUserAgent);
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());  // empty: direct, environment ignored
  if (!proxy.empty() && !args.proxyUser.value_or("").empty()) {
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, args.proxyUser->c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, args.proxyPassword.value_or("").c_str());
  }

  std::string target = EncodeAddressBytes(url);
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Like the platform's request object: redirects are followed, never from a
  // secure address to a plain one.
  bool secure = text::AsciiLower(url.substr(0, 8)) == "https://";
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  SetMethodAndBody(handle, method, body);

  const HeaderList headers = RequestHeaders(referrer, cookies);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.Get());
  SetTimeLimits(handle, args.timeout);

  ResponseCapture capture;
  if (args.maxBodyBytes) capture.maxBody = *args.maxBodyBytes;
  capture.AttachTo(handle);
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  CURLcode code = curl_easy_perform(handle);
  outcome.status = StatusOfTransfer(TransferEnd::Finished, code, capture.cut);
  outcome.finalUrl = EffectiveUrl(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
  if (code != CURLE_OK) {
    outcome.error = errorText[0] ? errorText : curl_easy_strerror(code);
    // The operating system's own reason (a refused connection, no route),
    // which curl's words leave out.
    long osError = 0;
    if (curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0)
      outcome.error += std::string(" (") + std::strerror(static_cast<int>(osError)) + ")";
  }
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  if (outcome.status != FetchStatus::Done && outcome.status != FetchStatus::TooLarge) return outcome;
  if (args.responseCookies) {
    AppendResponseCookies(HeadersWithoutStatusLine(capture.headerBlock), *args.responseCookies);
  }
  outcome.body = std::move(capture.body);
  return outcome;
}

}  // namespace

long XmlHttpPhaseLimitMs(const std::optional<int>& timeout) {
  return timeout && *timeout > 0 ? static_cast<long>(*timeout) * 1000L : 15000L;
}

long XmlHttpWholeLimitMs(const std::optional<int>& timeout) { return 4 * XmlHttpPhaseLimitMs(timeout); }

FetchResult XmlFetch(const std::string& url, const XmlHttpArgs& args, ports::MessageSink* messages) {
  Outcome outcome = Exchange(url, args, messages);
  FetchResult result;
  result.status = outcome.status;
  result.finalUrl = std::move(outcome.finalUrl);
  result.httpStatus = outcome.httpStatus;
  result.error = std::move(outcome.error);
  if (result.Ok()) result.body = std::move(outcome.body);
  return result;
}

text::Bytes XmlHttpFetch(const std::string& url, const XmlHttpArgs& args, ports::MessageSink* messages) {
  Outcome outcome = Exchange(url, args, messages);
  if (outcome.status != FetchStatus::Done && outcome.status != FetchStatus::TooLarge) return text::Bytes();
  return std::move(outcome.body);
}

}  // namespace varnel::net
