#pragma once
// What a copy run or a collection tells its log, as a value: what happened,
// when, by which worker, for which row of how many, for which offer, and the
// detail. `FormatLogEvent` words it as the activity log shows it; a caller
// that wants more than the text (the window marking a failed item, the
// command line writing JSON) reads the fields.

#include <string>

namespace varnel::ports {

enum class LogKind {
  // Lines of their own words: `detail` is the line as it reads after its
  // time (without the line end). A note says how a run or a collection goes,
  // a step how far an item has come, a problem what went wrong without
  // failing an item by itself (a picture too large, a folder not made).
  Note,
  Step,
  Problem,

  // An item of a copy run: `worker`, `row` (1-based) and `total` (the run's
  // rows), `offer`.
  ItemStarted,  // detail: the item's name
  ItemRetry,    // the offer request failed; it is sent again with the next credential
  ItemGivenUp,  // the offer request failed with every credential
  ItemDone,     // the item's steps are done (its package row written when it had a title)
  ItemFailed,   // detail: why; the item stays in the list
  // The item's steps ended without a title, so it gives no package row and
  // stays in the list; its line reads as ItemDone's. detail: why.
  ItemNotCopied,

  // The end of a copy run.
  RunSummary,      // row: the last row claimed; count, failed, untried
  PackageWritten,  // path: the package
  NothingWritten,  // no item copied; path: the package not written
  PackageFailed,   // path: the package; detail: why
  RunStopped,      // total; count (copied), failed, untried (not finished)

  // A collection: `worker` is its thread, `row` the listing page and `total`
  // the pages it reads.
  PageStarted,
  PageFailed,       // detail: why
  PageRead,         // count: the rows the list holds now
  CollectFinished,  // count: the rows the list holds; detail: the unread pages ("3、5"), if any
  Blocked,          // the marketplace answered with its robot check
};

struct LogEvent {
  LogKind kind = LogKind::Note;
  std::string time;  // as the log writes it (text::LogTimestamp)
  int worker = 0;    // 0: none
  long long row = 0;
  long long total = 0;
  std::string offer;
  std::string detail;
  std::string path;  // a file the line names
  // What a line counts: the rows copied (or collected), failed, not tried.
  long long count = 0;
  long long failed = 0;
  long long untried = 0;
  bool operator==(const LogEvent&) const = default;
};

// An event of `kind` that happens now.
LogEvent EventNow(LogKind kind);
// A line of its own words (Note, Step or Problem) that happens now; `words`
// is the line after its time, with or without its "\r\n".
LogEvent WordsNow(std::string words, LogKind kind = LogKind::Note);

// The log line of an event, ending in "\r\n".
std::string FormatLogEvent(const LogEvent& event);

// The event's kind as a word for machines ("item_failed").
const char* LogKindName(LogKind kind);

// Whether the event tells of an item or a page that failed.
bool IsFailure(const LogEvent& event);

}  // namespace varnel::ports
