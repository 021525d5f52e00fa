#pragma once
// Ownership of libcurl's handles. Every handle has exactly one owner that
// cleans it up exactly once, when the owner goes, on every path out of an
// exchange (finished, failed, cancelled).

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace varnel::net {

// Initialises libcurl once for the process, before any thread uses it; false
// when the library cannot be set up.
bool EnsureCurlReady();

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// One exchange's easy handle.
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;
// A new easy handle, null when libcurl cannot be set up.
EasyHandle MakeEasyHandle();

struct MultiHandleDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
// The driver of one exchange; it lets another thread wake a waiting transfer.
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;

// A header list handed to CURLOPT_HTTPHEADER; it must outlive the transfer.
class HeaderList {
 public:
  // Appends one header line (without its CR LF); false when out of memory.
  bool Append(const std::string& line);
  curl_slist* Get() const { return m_list.get(); }

 private:
  struct Deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Deleter> m_list;
};

// Collects what a transfer delivers: the body and the header block of the
// final response (a redirect's or an interim response's block is replaced by
// the next one).
struct ResponseCapture {
  std::string body;
  std::string headerBlock;
  // With a cap, a body longer than `maxBody` bytes ends the transfer: `body`
  // then holds its first maxBody + 1 bytes and `cut` is set.
  std::size_t maxBody = 0;  // 0: no cap
  bool cut = false;
  // Points the handle's body and header callbacks at this capture.
  void AttachTo(CURL* handle);
};

// Splits a header text into its lines (at CR LF or a lone LF) and appends
// the non-empty ones.
void AppendHeaderLines(HeaderList& list, std::string_view headerText);

// The address with every space, control byte and non-ASCII byte
// percent-encoded, so that libcurl's address parser takes it as the page
// gave it.
std::string EncodeAddressBytes(std::string_view address);

}  // namespace varnel::net
