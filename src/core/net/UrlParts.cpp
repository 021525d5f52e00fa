#include "core/net/UrlParts.h"

#include "core/text/TextRoutines.h"

namespace varnel::net {
namespace {

constexpr std::string_view kHttpPrefix = "http://";

// Where the host part starts: right after the first "http://", else at the
// first character.
size_t HostStart(std::string_view address) {
  size_t prefix = address.find(kHttpPrefix);
  return prefix == std::string_view::npos ? 0 : prefix + kHttpPrefix.size();
}

}  // namespace

std::string UrlHost(std::string_view address, bool keepPort) {
  size_t start = HostStart(address);
  size_t slash = address.find('/', start);
  std::string_view host =
      address.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
  if (!keepPort) {
    size_t colon = host.find(':');
    if (colon != std::string_view::npos) host = host.substr(0, colon);
  }
  return text::AsciiLower(host);
}

int UrlPort(std::string_view address) {
  std::string host = UrlHost(address, true);
  size_t colon = host.find(':');
  if (colon == std::string::npos) return 80;
  long long port = 0;
  for (size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
    port = port * 10 + (host[i] - '0');
    if (port > 99999) return 0;  // no such port; the connection fails like an unknown host
  }
  return static_cast<int>(port);
}

std::string UrlPath(std::string_view address) {
  // The host is looked for where the host part starts, not from the first
  // character: a short host such as "p" would otherwise be found inside
  // "http://" and the path would begin with the prefix's slashes.
  size_t start = HostStart(address);
  std::string host = UrlHost(address, false);
  size_t at = host.empty() ? start : text::FindNoCase(address, host, start);
  if (at == std::string_view::npos) return "/";
  size_t slash = address.find('/', at);
  if (slash == std::string_view::npos) return "/";
  return std::string(address.substr(slash));
}

}  // namespace varnel::net
