#pragma once
// Downloads the file at an http or https address (a picture of an offer):
// follows redirects and returns the body of a 2xx answer, empty bytes for
// anything else, since an error page is not a picture. Addresses come from
// outside, so any other scheme (file:, ftp:, ...) reads nothing.

#include <string>

#include "net/TimedRequest.h"
#include "text/Gbk.h"

namespace varnel::net {

// `timeLimit` (seconds; the caller's RequestTimeLimit) bounds the connection
// and any span without a byte; 0 or less: kDefaultTimeLimit.
text::Bytes HttpReadFile(const std::string& address, int timeLimit = kDefaultTimeLimit);

}  // namespace varnel::net
