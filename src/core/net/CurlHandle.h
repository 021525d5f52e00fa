#pragma once
// Ownership of libcurl's handles. Every handle has exactly one owner that
// cleans it up exactly once, when the owner goes, on every path out of an
// exchange (finished, failed, cancelled).

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/net/FetchResult.h"
#include "core/ports/EventPump.h"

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
// The driver of a transfer on the calling thread; its connection cache keeps
// connections open from one transfer to the next.
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;

// The calling thread's kept easy handle and driver, lent to one exchange at a
// time: a copy worker's offer requests and picture downloads go to the same
// few servers again and again, and a kept connection spares each of them a
// new TCP connection. The handle is lent with reset options and no cookies,
// so nothing of one exchange carries over to the next but open connections.
// An exchange started while the thread's pair is lent (a window event
// processed during a wait that fetches again) gets a pair of its own.
class KeptTransfer {
 public:
  KeptTransfer();
  ~KeptTransfer();
  KeptTransfer(const KeptTransfer&) = delete;
  KeptTransfer& operator=(const KeptTransfer&) = delete;

  // False when libcurl could not be set up.
  explicit operator bool() const { return m_pair && m_pair->easy && m_pair->multi; }
  CURL* Easy() const { return m_pair->easy.get(); }
  CURLM* Multi() const { return m_pair->multi.get(); }

  // The handles: the driver first, so that the handle is cleaned up before it.
  struct Pair {
    MultiHandle multi;
    EasyHandle easy;
    bool lent = false;
  };

 private:
  Pair* m_pair = nullptr;
  std::unique_ptr<Pair> m_own;  // set for a nested exchange
};

// The bounds of one transfer run on the calling thread.
struct TransferBounds {
  // The end of the whole transfer, connection and every byte included.
  std::chrono::steady_clock::time_point deadline;
  // Asked at least every 100 ms while the transfer runs; true stops it.
  std::function<bool()> cancelled;
  // The caller's window events, processed every 30 ms or so while it runs.
  ports::EventPump* pump = nullptr;
};

// How a driven transfer ended: by itself (libcurl's code tells how), or
// stopped by its deadline or its caller.
enum class TransferEnd { Finished, TimedOut, Cancelled };

// Runs the transfer of `easy` on `multi` until it ends or its bounds stop it.
// A stopped transfer's connection is closed; a finished one's stays in the
// driver's cache. `result` is libcurl's code of a finished transfer.
TransferEnd DriveTransfer(CURLM* multi, CURL* easy, const TransferBounds& bounds, CURLcode& result);

// The status of a transfer that ran: `cut` when the body passed its cap.
FetchStatus StatusOfTransfer(TransferEnd end, CURLcode result, bool cut);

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
  // With a cap, a body longer than `maxBody` bytes ends the transfer at once:
  // `body` then holds its first maxBody + 1 bytes and `cut` is set.
  std::size_t maxBody = 0;  // 0: no cap
  bool cut = false;
  // Points the handle's body and header callbacks at this capture.
  void AttachTo(CURL* handle);
};

// Caps the body of the handle's transfers at `maxBody` bytes (0: no cap): an
// answer that announces more is refused before its body starts
// (CURLE_FILESIZE_EXCEEDED), one that sends more is cut (`capture.cut`).
void SetBodyCap(CURL* handle, ResponseCapture& capture, std::size_t maxBody);

// Runs the transfer of `easy` on `multi` within `bounds`, its body (capped at
// `maxBody`, 0: no cap) and final header block going to `capture`: how it
// ended.
FetchStatus RunCapturedTransfer(CURLM* multi, CURL* easy, ResponseCapture& capture, std::size_t maxBody,
                                const TransferBounds& bounds);

// The address the handle's last transfer ended at (after redirects); empty
// when libcurl has none.
std::string EffectiveUrl(CURL* easy);

// Splits a header text into its lines (at CR LF or a lone LF) and appends
// the non-empty ones.
void AppendHeaderLines(HeaderList& list, std::string_view headerText);

// The address with every space, control byte and non-ASCII byte
// percent-encoded, so that libcurl's address parser takes it as the page
// gave it.
std::string EncodeAddressBytes(std::string_view address);

}  // namespace varnel::net
