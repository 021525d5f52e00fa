#include "core/net/HttpRequest.h"

#include <map>
#include <vector>

#include "core/net/CookieJar.h"
#include "core/net/CurlHandle.h"
#include "core/net/UrlParts.h"
#include "core/text/TextRoutines.h"

namespace varnel::net {

// ---------------------------------------------------------------- cookies

void AppendResponseCookies(std::string_view headerBlock, std::string& cookies) {
  if (headerBlock.find("Set-Cookie") == std::string_view::npos) return;
  size_t start = 0;
  while (start < headerBlock.size()) {
    size_t end = headerBlock.find("\r\n", start);
    if (end == std::string_view::npos) end = headerBlock.size();
    std::string_view line = headerBlock.substr(start, end - start);
    start = end + 2;
    if (line.find("Set-Cookie") == std::string_view::npos) continue;
    if (text::SliceBetween(line, "=", ";").empty()) continue;
    if (!cookies.empty()) cookies += "; ";
    cookies += text::Trim(text::SliceBetween(line, "Set-Cookie:", ";"));
  }
}

namespace {

// ---------------------------------------------------------------- helpers

bool Blank(std::string_view value) { return value.find_first_not_of(' ') == std::string_view::npos; }

std::string AsciiUpper(std::string_view value) {
  std::string upper(value);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::AsciiLower(text.substr(0, prefix.size())) == prefix;
}

bool HasControlBytes(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Drops every line of a header text whose name is `name` (case-insensitive).
std::string WithoutHeader(std::string_view headerText, std::string_view name) {
  std::string kept;
  size_t start = 0;
  while (start < headerText.size()) {
    size_t end = headerText.find('\n', start);
    size_t next = end == std::string_view::npos ? headerText.size() : end + 1;
    std::string_view line = headerText.substr(start, next - start);
    std::string_view lineName = line.substr(0, line.find(':'));
    if (!(line.find(':') != std::string_view::npos && text::AsciiLower(text::Trim(lineName)) == name)) {
      kept.append(line);
    }
    start = next;
  }
  return kept;
}

// The header lines sent: the caller's lines, then each default whose
// name does not occur yet (case-insensitive).
std::string HeaderTextFor(const RequestDetails& request) {
  std::string headers = request.headers;
  if (text::FindNoCase(headers, "Accept: ") == std::string::npos) {
    headers += std::string("Accept: ") + kDefaultAccept + "\r\n";
  }
  if (text::FindNoCase(headers, "Referer: ") == std::string::npos) {
    headers += "Referer: " + request.url + "\r\n";
  }
  if (text::FindNoCase(headers, "Accept-Language: ") == std::string::npos) {
    headers += "Accept-Language: zh-cn\r\n";
  }
  return headers;
}

// The jar's cookies handed to the handle's own cookie engine, which sends
// those that match each address on the way (redirects included) and keeps
// those the responses set.
std::vector<Cookie> LoadJarInto(CURL* handle, CookieJar* jar) {
  curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // engine on, no file
  if (!jar) return {};
  std::vector<Cookie> loaded = jar->AllCookies();
  for (const Cookie& cookie : loaded) {
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, CookieJar::ToNetscapeLine(cookie).c_str());
  }
  return loaded;
}

// What the exchange changed in its engine goes back into the jar.
void MergeIntoJar(CURL* handle, const std::vector<Cookie>& loaded, CookieJar* jar) {
  if (!jar) return;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
  std::map<std::tuple<std::string, std::string, std::string>, Cookie> before;
  for (const Cookie& cookie : loaded) before[{cookie.domain, cookie.path, cookie.name}] = cookie;
  std::vector<Cookie> set;
  for (curl_slist* item = list; item; item = item->next) {
    Cookie cookie;
    if (!CookieJar::FromNetscapeLine(item->data, cookie)) continue;
    auto it = before.find({cookie.domain, cookie.path, cookie.name});
    if (it != before.end()) {
      bool same = it->second == cookie;
      before.erase(it);
      if (same) continue;
    }
    set.push_back(cookie);
  }
  curl_slist_free_all(list);
  std::vector<Cookie> removed;
  for (auto& [key, cookie] : before) removed.push_back(cookie);
  if (!set.empty() || !removed.empty()) jar->Apply(set, removed);
}

// The connection: the host on its port, plain HTTP only, redirects followed
// and the server's user when one is given. False for an "https://" address,
// a host without a usable port or an address carrying control bytes, which
// is not fetched at all.
bool SetTarget(CURL* handle, const RequestDetails& request) {
  std::string host = UrlHost(request.url, false);
  int port = UrlPort(request.url);
  if (StartsWithNoCase(request.url, "https://") || host.empty() || port <= 0 || port > 65535 ||
      HasControlBytes(request.url))
    return false;
  std::string target =
      "http://" + EncodeAddressBytes(host) + ":" + std::to_string(port) + EncodeAddressBytes(UrlPath(request.url));
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (!Blank(request.userName)) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, request.userName.c_str());
    if (!Blank(request.password)) curl_easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  return true;
}

// The method (`method`: the request's, in capitals) and, for a POST, its body
// and the header lines that describe it. False for a method other than GET
// and POST.
bool SetMethod(CURL* handle, const RequestDetails& request, const std::string& method, std::string& headerText) {
  if (method.empty() || method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postData.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.postData.data());
    if (!request.postData.empty()) {
      if (text::FindNoCase(headerText, "Content-Type: ") == std::string::npos) {
        headerText += "Content-Type: application/x-www-form-urlencoded\r\n";
      }
      // One Content-Length, the true one: a second line from the caller
      // would make the request invalid.
      headerText = WithoutHeader(headerText, "content-length");
      headerText += "Content-Length: " + std::to_string(request.postData.size()) + "\r\n";
    }
  } else {
    return false;
  }
  if (!request.method.empty() && request.method != method) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());  // the method as written
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- exchange

RequestStatus HttpRequest(const RequestDetails& request, const ExchangeLimits& limits) {
  RequestStatus status;
  // The root: user agent and proxy. An empty proxy keeps libcurl from
  // consulting the environment's proxy settings.
  KeptTransfer kept;
  if (!kept) return status;
  CURL* handle = kept.Easy();
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kEngineUserAgent);
  curl_easy_setopt(handle, CURLOPT_PROXY, Blank(request.proxy) ? "" : ("http://" + request.proxy).c_str());

  if (!SetTarget(handle, request)) {
    status.status = FetchStatus::Refused;
    return status;
  }

  // The request. libcurl keeps no cache, so every answer comes from the
  // server. Explicit cookie text without storeCookies switches the jar off.
  bool explicitCookies = !text::Trim(request.cookies).empty();
  bool automaticCookies = !explicitCookies || request.storeCookies;
  std::vector<Cookie> loaded;
  if (automaticCookies) loaded = LoadJarInto(handle, request.cookieJar);

  // Headers and the caller's cookie text. libcurl joins the cookie text and
  // the jar's cookies into one Cookie line.
  std::string headerText = HeaderTextFor(request);
  if (explicitCookies) curl_easy_setopt(handle, CURLOPT_COOKIE, request.cookies.c_str());

  // Send by method.
  const std::string method = AsciiUpper(request.method);
  if (!SetMethod(handle, request, method, headerText)) return status;  // nothing sent, no result
  HeaderList headerList;
  AppendHeaderLines(headerList, headerText);
  // Lines libcurl would add on its own and the engine does not send.
  if (method == "POST" && request.postData.empty()) {
    if (text::FindNoCase(headerText, "Content-Type:") == std::string::npos) headerList.Append("Content-Type:");
    if (text::FindNoCase(headerText, "Content-Length:") == std::string::npos) headerList.Append("Content-Length:");
  }
  headerList.Append("Expect:");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.Get());

  ResponseCapture capture;
  const TransferBounds bounds{limits.deadline, limits.cancelled, limits.pump};
  status.status = RunCapturedTransfer(kept.Multi(), handle, capture, limits.maxBodyBytes, bounds);
  status.finalUrl = EffectiveUrl(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status.httpStatus);
  // What the server set reaches the jar unless the exchange was abandoned.
  bool abandoned = status.status == FetchStatus::TimedOut || status.status == FetchStatus::Cancelled ||
                   status.status == FetchStatus::TooLarge;
  if (automaticCookies && !abandoned) MergeIntoJar(handle, loaded, request.cookieJar);
  if (status.status != FetchStatus::Done) return status;

  // The results.
  status.body = std::move(capture.body);
  if (request.wantHeaders) status.responseHeaders = capture.headerBlock;
  if (request.wantCookies) AppendResponseCookies(capture.headerBlock, status.responseCookies);
  return status;
}

}  // namespace varnel::net
