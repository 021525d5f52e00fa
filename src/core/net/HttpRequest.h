#pragma once
// One plain-HTTP exchange on libcurl, run on a worker thread of its own by
// TimedRequest. The worker publishes a RequestStatus when the request is set
// up (nothing sent yet) and again, complete, at the end; the waiting side can
// cancel it at any moment through the RequestChannel.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "text/Gbk.h"

namespace varnel::net {

// The request handed to the worker.
struct RequestSpec {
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
  bool storeCookies = false;  // put the response's cookies into the CookieJar
};

// The record the worker publishes, each time whole.
struct RequestStatus {
  bool done = false;            // the exchange ran to its end; the results are final
  std::string responseHeaders;  // raw header block of the final response when wantHeaders
  std::string responseCookies;  // 'a=1; c=3' from the Set-Cookie lines when wantCookies
  text::Bytes body;             // the body exactly as delivered
  std::string finalUrl;         // the address the exchange ended at, after redirects
};

// What the worker and the waiting side share: the published record, the
// worker's end, and the cancel request. The waiting side cancels by Cancel();
// the worker's transfer notices at once and ends, and its handles are
// released by their owner on the worker thread, exactly once.
class RequestChannel {
 public:
  using Clock = std::chrono::steady_clock;

  void Publish(RequestStatus status);
  // The last record published, if any.
  std::optional<RequestStatus> Last();

  void Cancel();
  bool Cancelled();

  // Called by the worker's thread as its very last step.
  void MarkEnded();
  // Waits until the worker has ended or the deadline has passed; true when it ended.
  bool WaitEnded(Clock::time_point deadline);

  // The running transfer's driver, so that Cancel() can wake it.
  void AttachWaker(CURLM* multi);
  void DetachWaker();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<RequestStatus> m_status;
  bool m_cancelled = false;
  bool m_ended = false;
  CURLM* m_waker = nullptr;
};

// Runs the exchange of `spec` and publishes to `channel`; see RequestSpec.
void HttpRequest(const RequestSpec& spec, RequestChannel& channel);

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
