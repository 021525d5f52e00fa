#include "net/HttpReadFile.h"

#include "net/CurlHandle.h"
#include "net/HttpRequest.h"
#include "text/TextRoutines.h"

namespace varnel::net {
namespace {

bool IsWebAddress(const std::string& address) {
  std::string lower = text::AsciiLower(address.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Each thread keeps one easy handle from download to download: a copy worker
// reads about ten pictures per item from the same servers, and the handle's
// connection cache lets them reuse an open connection instead of connecting
// anew for each. Every use starts from reset options, so nothing of one
// download carries over to the next but the open connections.
CURL* ThreadHandle() {
  thread_local EasyHandle handle;
  if (handle)
    curl_easy_reset(handle.get());
  else
    handle = MakeEasyHandle();
  return handle.get();
}

}  // namespace

text::Bytes HttpReadFile(const std::string& address, int timeLimit) {
  if (!IsWebAddress(address)) return text::Bytes();
  CURL* handle = ThreadHandle();
  if (!handle) return text::Bytes();
  std::string target = EncodeAddressBytes(address);
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kEngineUserAgent);
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  // A picture server that stops answering must not hold a copy worker
  // forever: no connection within the limit, or a limit's span without a
  // byte, ends the download.
  const long limit = timeLimit > 0 ? timeLimit : kDefaultTimeLimit;
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limit);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limit);

  ResponseCapture capture;
  capture.AttachTo(handle);
  if (curl_easy_perform(handle) != CURLE_OK) return text::Bytes();
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return text::Bytes();
  return std::move(capture.body);
}

}  // namespace varnel::net
