#pragma once
// How an exchange ended, one layer below the faces that give only a body
// (empty on failure): callers that must tell a time-out from a refused
// address or an oversized answer read this.

#include <string>

#include "core/text/Gbk.h"

namespace varnel::net {

enum class FetchStatus {
  Done,       // the exchange completed; `body` is what the server sent
  TimedOut,   // the whole exchange ran past its limit
  Failed,     // no answer: connection, TLS or protocol failure, or an error status where one is refused
  Refused,    // the address was not fetched at all (scheme or host not allowed)
  Cancelled,  // the caller stopped it
  TooLarge,   // the body announced or reached more than the caller's cap
};

// Short English word for logs of tests and diagnostics ("done", "timed out", ...).
const char* FetchStatusName(FetchStatus status);

struct FetchResult {
  FetchStatus status = FetchStatus::Failed;
  text::Bytes body;      // empty unless Done
  std::string finalUrl;  // the address the exchange ended at, after redirects (empty when none)
  long httpStatus = 0;   // the final response's status code (0 when there was none)
  std::string error;     // the system's words for a failed exchange, when it gave any (XmlFetch)
  bool Ok() const { return status == FetchStatus::Done; }
};

}  // namespace varnel::net
