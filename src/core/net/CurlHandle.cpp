#include "net/CurlHandle.h"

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

size_t OnHeader(char* data, size_t size, size_t count, void* target) {
  auto* capture = static_cast<ResponseCapture*>(target);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response begins (after a redirect or a "100 Continue").
    capture->headerBlock.clear();
    capture->body.clear();
  }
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
  std::string out;
  out.reserve(address.size());
  for (unsigned char c : address) {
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
