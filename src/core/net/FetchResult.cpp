/*
 * Maps each named fetch status to a short lowercase English word for logs, through a single
 * switch.
 */
#include "core/net/FetchResult.h"

namespace varnel::net {

const char* FetchStatusName(FetchStatus status) {
  switch (status) {
    case FetchStatus::Done:
      return "done";
    case FetchStatus::TimedOut:
      return "timed out";
    case FetchStatus::Failed:
      return "failed";
    case FetchStatus::Refused:
      return "refused";
    case FetchStatus::Cancelled:
      return "cancelled";
    case FetchStatus::TooLarge:
      return "too large";
  }
  // Reached only for a value outside the named statuses, since each case above returns.
  return "failed";
}

}  // namespace varnel::net
