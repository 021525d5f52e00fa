/*
 * Fetch runs one blocking libcurl easy request per call and returns a Reply holding the transfer
 * result, the HTTP status, the raw header text and the body. Collect fills both strings as libcurl
 * delivers bytes. FetchOptions sets the method, the request body, one extra header, whether
 * redirects are followed and a timeout for the whole transfer. Each call creates and frees its own
 * handle and header list, so calls share no state.
 */
#pragma once
// A small libcurl client for market-sim's tests.

#include <curl/curl.h>

#include <string>

namespace simtest {

// code is libcurl's transfer result and is set even when no reply arrives; status is 0 when no
// response was received, and after followed redirects it is the last response's status.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;  // raw header block(s)
  std::string body;
};

struct FetchOptions {
  std::string method;  // empty: GET
  std::string postData;
  std::string extraHeader;  // one "Name: value" line, without CR LF
  bool follow = false;
  long maxRedirects = 5;
  long timeoutMs = 10000;
};

// Write and header callback for libcurl: appends size * n bytes to the std::string passed as
// userdata and reports that same count, since any other return value makes libcurl abort the
// transfer.
inline size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

inline Reply Fetch(const std::string& url, const FetchOptions& options = {}) {
  Reply reply;
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
  // Stops libcurl from using signals for its timeouts, which matters when tests fetch from several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
  if (!options.method.empty()) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
  if (!options.postData.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.postData.c_str());
  if (!options.extraHeader.empty()) {
    headers = curl_slist_append(headers, options.extraHeader.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  // The header list must outlive curl_easy_perform, so it is freed only after the request has run;
  // freeing a null list does nothing.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace simtest
