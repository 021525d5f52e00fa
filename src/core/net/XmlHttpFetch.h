#pragma once
// The second, independent HTTP path: a synchronous fetch on the calling
// thread, apart from the CookieJar (no jar cookie is sent, none is stored),
// with one time limit per phase and their sum for the whole fetch. Used for
// the preset document at start-up. https addresses work here, with
// certificate checks.

#include <optional>
#include <string>

#include "core/net/FetchResult.h"
#include "core/ports/MessageSink.h"
#include "core/text/Gbk.h"

namespace varnel::net {

// The nine optional arguments. responseCookies is input and output: when set,
// the response's cookies are appended to the text it holds.
struct XmlHttpArgs {
  std::optional<std::string> method;    // empty or absent: "GET"
  std::optional<std::string> postData;  // the body; absent: none
  std::optional<std::string> cookies;   // the Cookie header; empty or absent: none
  std::string* responseCookies = nullptr;
  std::optional<std::string> proxy;  // "host:port"; empty or absent: direct
  std::optional<int> timeout;        // seconds per phase; absent or 0: 15
  std::optional<std::string> proxyUser;
  std::optional<std::string> proxyPassword;
  std::optional<std::string> referrer;  // empty or absent: the address itself
  // Not one of the platform object's arguments: the most body bytes to read.
  // A longer body ends the fetch, which then gives its first
  // maxBodyBytes + 1 bytes, so the caller can tell it was too long.
  std::optional<std::size_t> maxBodyBytes;
};

// The fetch with how it ended: TimedOut past the sum of the phase limits,
// Refused for a scheme other than http and https (or a redirect from https to
// http), TooLarge past maxBodyBytes; the body only when Done. When the HTTP
// client cannot be set up, "系统不支持本操作" is shown through `messages`.
FetchResult XmlFetch(const std::string& url, const XmlHttpArgs& args = {}, ports::MessageSink* messages = nullptr);

// The body of the answer, empty when nothing was received; past maxBodyBytes
// its first maxBodyBytes + 1 bytes.
text::Bytes XmlHttpFetch(const std::string& url, const XmlHttpArgs& args = {}, ports::MessageSink* messages = nullptr);

// The per-phase limit in milliseconds for a timeout argument.
long XmlHttpPhaseLimitMs(const std::optional<int>& timeout);
// The limit of the whole fetch: one per phase (name resolution, connection,
// sending, receiving), added up.
long XmlHttpWholeLimitMs(const std::optional<int>& timeout);

}  // namespace varnel::net
