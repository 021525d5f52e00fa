#pragma once
// Downloads the file at an http or https address (a picture of an offer):
// follows redirects and returns the body of a 2xx answer, empty bytes for
// anything else, since an error page is not a picture. Addresses come from
// outside, so any other scheme (file:, ftp:, ...) reads nothing.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "core/net/FetchResult.h"
#include "core/net/TimedRequest.h"
#include "core/text/Gbk.h"

namespace varnel::net {

struct ReadFileArgs {
  // Seconds for the whole download, connection and every byte (the caller's
  // RequestTimeLimit); 0 or less: kDefaultTimeLimit.
  int timeLimit = kDefaultTimeLimit;
  // The most body bytes taken: a file that announces or sends more ends at
  // once as TooLarge. Absent or 0: no cap.
  std::optional<std::size_t> maxBodyBytes;
  // Asked every 100 ms at most apart; true stops the download as Cancelled.
  std::function<bool()> cancelled;
};

// The download with how it ended: Refused for an address that is not a web
// address (or a redirect away from the web), Failed for an answer that is not
// 2xx; the body only when Done.
FetchResult FetchFile(const std::string& address, const ReadFileArgs& args = {});

// True for an http or https address (either case), the only ones a download
// fetches.
bool IsWebAddress(std::string_view address);

// Sets the rules every download shares on `handle`: http and https only,
// redirects too, which are followed (kMaxRedirects at most); the engine's
// user agent; no proxy from the environment; no signals.
void SetDownloadRules(CURL* handle);

// The body of FetchFile, empty on every failure.
text::Bytes HttpReadFile(const std::string& address, const ReadFileArgs& args);
text::Bytes HttpReadFile(const std::string& address, int timeLimit = kDefaultTimeLimit);

}  // namespace varnel::net
