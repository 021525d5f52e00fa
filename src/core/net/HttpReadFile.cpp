#include "core/net/HttpReadFile.h"

#include <chrono>

#include "core/net/CurlHandle.h"
#include "core/net/HttpRequest.h"
#include "core/text/TextRoutines.h"

namespace varnel::net {
bool IsWebAddress(std::string_view address) {
  const std::string lower = text::AsciiLower(address.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

void SetDownloadRules(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kEngineUserAgent);
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
}

FetchResult FetchFile(const std::string& address, const ReadFileArgs& args) {
  FetchResult result;
  if (!IsWebAddress(address)) {
    result.status = FetchStatus::Refused;
    return result;
  }
  // The thread's kept handle: a copy worker reads about ten pictures per item
  // from the same servers, over connections kept open between them.
  KeptTransfer kept;
  if (!kept) return result;
  CURL* handle = kept.Easy();
  std::string target = EncodeAddressBytes(address);
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  SetDownloadRules(handle);

  // A picture server that stops answering, or sends a byte now and then,
  // must not hold a copy worker: the limit bounds the whole download.
  const int limit = args.timeLimit > 0 ? args.timeLimit : kDefaultTimeLimit;
  const TransferBounds bounds{std::chrono::steady_clock::now() + std::chrono::seconds(limit), args.cancelled, nullptr};
  ResponseCapture capture;
  result.status = RunCapturedTransfer(kept.Multi(), handle, capture, args.maxBodyBytes.value_or(0), bounds);
  result.finalUrl = EffectiveUrl(handle);
  if (!result.Ok()) return result;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    result.status = FetchStatus::Failed;
    return result;
  }
  result.body = std::move(capture.body);
  return result;
}

text::Bytes HttpReadFile(const std::string& address, const ReadFileArgs& args) { return FetchFile(address, args).body; }

text::Bytes HttpReadFile(const std::string& address, int timeLimit) {
  ReadFileArgs args;
  args.timeLimit = timeLimit;
  return FetchFile(address, args).body;
}

}  // namespace varnel::net
