#include "core/net/CurlHandle.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace varnel::net {

bool EnsureCurlReady() {
  // curl_global_init is not thread-safe and must run before any other call.
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

EasyHandle MakeEasyHandle() {
  if (!EnsureCurlReady()) return EasyHandle();
  return EasyHandle(curl_easy_init());
}

// ---------------------------------------------------------------- kept transfer

namespace {

thread_local KeptTransfer::Pair t_threadPair;

bool MakePair(KeptTransfer::Pair& pair) {
  if (!pair.multi && EnsureCurlReady()) pair.multi.reset(curl_multi_init());
  if (!pair.easy) pair.easy = MakeEasyHandle();
  return pair.multi && pair.easy;
}

}  // namespace

KeptTransfer::KeptTransfer() {
  if (!t_threadPair.lent) {
    m_pair = &t_threadPair;
    m_pair->lent = true;
  } else {
    m_own = std::make_unique<Pair>();
    m_pair = m_own.get();
  }
  if (!MakePair(*m_pair)) return;
  // Turning the cookie engine off drops the cookies it holds (a reset keeps
  // them, and none may reach the next exchange) and frees the list of cookie
  // files the last exchange set, which the reset of libcurl 7.88 loses.
  curl_easy_setopt(m_pair->easy.get(), CURLOPT_COOKIEFILE, nullptr);
  curl_easy_reset(m_pair->easy.get());
}

KeptTransfer::~KeptTransfer() {
  if (m_pair == &t_threadPair) m_pair->lent = false;
}

// ---------------------------------------------------------------- driving

namespace {

using Clock = std::chrono::steady_clock;

// How often a cancel request is looked for, and the window's events processed.
constexpr std::chrono::milliseconds kCancelSlice(100);
constexpr std::chrono::milliseconds kPumpSlice(30);

// Takes the handle off the driver on every way out, so that the kept pair can
// be lent again.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy) {
    m_ok = curl_multi_add_handle(multi, easy) == CURLM_OK;
  }
  ~Attached() {
    if (m_ok) curl_multi_remove_handle(m_multi, m_easy);
  }
  bool Ok() const { return m_ok; }

 private:
  CURLM* m_multi;
  CURL* m_easy;
  bool m_ok = false;
};

// The transfer's own end, if it has come.
bool TakeFinished(CURLM* multi, CURL* easy, CURLcode& result) {
  bool finished = false;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      result = message->data.result;
      finished = true;
    }
  }
  return finished;
}

}  // namespace

TransferEnd DriveTransfer(CURLM* multi, CURL* easy, const TransferBounds& bounds, CURLcode& result) {
  result = CURLE_FAILED_INIT;
  if (bounds.cancelled && bounds.cancelled()) return TransferEnd::Cancelled;  // nothing sent
  Attached attached(multi, easy);
  if (!attached.Ok()) return TransferEnd::Finished;
  Clock::time_point lastPump = Clock::now();
  while (true) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return TransferEnd::Finished;
    const Clock::time_point now = Clock::now();
    if (TakeFinished(multi, easy, result)) {
      // An answer that completes just as the limit runs out still counts as late.
      return now >= bounds.deadline ? TransferEnd::TimedOut : TransferEnd::Finished;
    }
    if (!running) return TransferEnd::Finished;  // ended without a word: result says failed
    if (bounds.cancelled && bounds.cancelled()) return TransferEnd::Cancelled;
    if (now >= bounds.deadline) return TransferEnd::TimedOut;

    Clock::duration wait = bounds.deadline - now;
    if (bounds.cancelled) wait = std::min<Clock::duration>(wait, kCancelSlice);
    if (bounds.pump) wait = std::min<Clock::duration>(wait, kPumpSlice);
    // Rounded up, so that a wait never ends just short of the deadline.
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr) != CURLM_OK) {
      return TransferEnd::Finished;
    }
    if (bounds.pump && Clock::now() - lastPump >= kPumpSlice) {
      bounds.pump->ProcessPendingEvents();
      lastPump = Clock::now();
    }
  }
}

FetchStatus StatusOfTransfer(TransferEnd end, CURLcode result, bool cut) {
  if (end == TransferEnd::TimedOut) return FetchStatus::TimedOut;
  if (end == TransferEnd::Cancelled) return FetchStatus::Cancelled;
  if (cut || result == CURLE_FILESIZE_EXCEEDED) return FetchStatus::TooLarge;
  switch (result) {
    case CURLE_OK:
      return FetchStatus::Done;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchStatus::TimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect to a scheme the exchange does not follow
      return FetchStatus::Refused;
    default:
      return FetchStatus::Failed;
  }
}

// ---------------------------------------------------------------- headers and bodies

bool HeaderList::Append(const std::string& line) {
  curl_slist* grown = curl_slist_append(m_list.get(), line.c_str());
  if (!grown) return false;
  m_list.release();  // the grown list contains the old one
  m_list.reset(grown);
  return true;
}

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* target) {
  auto* capture = static_cast<ResponseCapture*>(target);
  const size_t n = size * count;
  if (capture->maxBody > 0 && capture->body.size() + n > capture->maxBody) {
    capture->body.append(data, capture->maxBody + 1 - capture->body.size());
    capture->cut = true;
    return 0;  // anything but n ends the transfer
  }
  capture->body.append(data, n);
  return n;
}

// The room a body announced by its Content-Length line needs, so that a reply
// of megabytes is received into one buffer rather than grown into it by
// doubling (which copies it and leaves up to twice its size behind). A
// length past the cap, or past kMaxReservedBody without one, reserves nothing
// more than that: the server's word costs no more memory than a body may.
constexpr size_t kMaxReservedBody = size_t{32} << 20;

void ReserveAnnouncedBody(std::string_view line, ResponseCapture& capture) {
  constexpr std::string_view kName = "content-length:";
  if (line.size() <= kName.size()) return;
  for (size_t k = 0; k < kName.size(); ++k)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(line[k]))) != kName[k]) return;
  size_t length = 0, digits = 0;
  for (size_t k = kName.size(); k < line.size(); ++k) {
    const char c = line[k];
    if (c == ' ' || c == '\t') {
      if (digits > 0) break;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 12) break;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  const size_t cap = capture.maxBody > 0 ? capture.maxBody + 1 : kMaxReservedBody;
  capture.body.reserve(std::min(length, cap));
}

size_t OnHeader(char* data, size_t size, size_t count, void* target) {
  auto* capture = static_cast<ResponseCapture*>(target);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response begins (after a redirect or a "100 Continue").
    capture->headerBlock.clear();
    capture->body.clear();
  }
  ReserveAnnouncedBody(line, *capture);
  capture->headerBlock.append(line);
  return size * count;
}

}  // namespace

void ResponseCapture::AttachTo(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
}

void SetBodyCap(CURL* handle, ResponseCapture& capture, std::size_t maxBody) {
  capture.maxBody = maxBody;
  if (maxBody > 0) curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody));
}

FetchStatus RunCapturedTransfer(CURLM* multi, CURL* easy, ResponseCapture& capture, std::size_t maxBody,
                                const TransferBounds& bounds) {
  SetBodyCap(easy, capture, maxBody);
  capture.AttachTo(easy);
  CURLcode code = CURLE_OK;
  const TransferEnd end = DriveTransfer(multi, easy, bounds, code);
  return StatusOfTransfer(end, code, capture.cut);
}

std::string EffectiveUrl(CURL* easy) {
  char* address = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &address) == CURLE_OK && address) return address;
  return {};
}

void AppendHeaderLines(HeaderList& list, std::string_view headerText) {
  size_t start = 0;
  while (start < headerText.size()) {
    size_t end = headerText.find('\n', start);
    if (end == std::string_view::npos) end = headerText.size();
    std::string_view line = headerText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A header line never carries a NUL or a stray CR: those could smuggle
    // a second header onto the wire.
    if (!line.empty() && line.find('\0') == std::string_view::npos && line.find('\r') == std::string_view::npos) {
      list.Append(std::string(line));
    }
    start = end + 1;
  }
}

std::string EncodeAddressBytes(std::string_view address) {
  static const char kHex[] = "0123456789ABCDEF";
  auto plain = [](unsigned char c) { return c > 0x20 && c < 0x7f; };
  // Most addresses need no escape: they are copied whole.
  size_t i = 0;
  while (i < address.size() && plain(static_cast<unsigned char>(address[i]))) ++i;
  if (i == address.size()) return std::string(address);
  std::string out(address.substr(0, i));
  out.reserve(address.size() + 16);
  for (unsigned char c : address.substr(i)) {
    if (c <= 0x20 || c >= 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace varnel::net
