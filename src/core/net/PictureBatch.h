#pragma once
// Fetches a list of pictures at once and saves each into its file as it
// arrives. One batch object belongs to one copy worker for the worker's
// life: its libcurl multi handle keeps the open connections from one list to
// the next, and its easy handles are reused, so an item's pictures cost a
// round trip or two rather than one connection each.
//
// Each download follows HttpReadFile's rules: http and https addresses only
// (redirects too), redirects followed, and only a 2xx answer gives a
// picture. Each body goes into a file without a name in the destination
// folder, in pieces of up to 64 KiB gathered in the connection's own buffer
// (memory holds no more of a picture than that); its first bytes tell the
// type (SniffImageType), which may decide the extension, and the file
// appears under its final name, whole, once the download has ended well, or
// not at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/net/FetchResult.h"
#include "core/net/TimedRequest.h"

namespace varnel::net {

// The size of the largest picture a batch accepts when its caller names none.
inline constexpr std::uint64_t kDefaultMaxPictureBytes = 32ull << 20;

// One picture to fetch and where it goes.
struct PictureJob {
  std::string address;  // fetched as given (only http and https)
  std::string folder;   // the folder the file goes into; it must exist
  // The file's name in `folder`. With `nameIsStem` it is a stem, and the
  // file is called stem + "." + SniffImageType of the body (a description
  // picture: its md5 name and the sniffed type); otherwise the whole name (a
  // gallery picture).
  std::string name;
  bool nameIsStem = true;
  // A download that gives no bytes (failed, refused, too large, timed out or
  // an empty body; not a cancelled one) still leaves an empty file under the
  // name, as a gallery picture does.
  bool keepEmpty = false;
};

struct PictureLimits {
  // Seconds for the whole of one transfer, from its start (a job waiting for
  // a free connection does not use its time); 0 or less: kDefaultTimeLimit.
  int timeLimit = kDefaultTimeLimit;
  // A body that announces (Content-Length) or reaches more bytes is cut off
  // at once: TooLarge, and no file. 0: kDefaultMaxPictureBytes.
  std::uint64_t maxBytes = kDefaultMaxPictureBytes;
};

// How one job ended.
struct PictureResult {
  // Done: a 2xx answer arrived whole (its body may be empty); Refused: not a
  // web address, nothing read; Failed: no answer or a non-2xx one; TimedOut,
  // TooLarge, Cancelled as their names say.
  FetchStatus status = FetchStatus::Failed;
  // The body's size when Done; when no file could take the body, the part
  // read before the transfer was given up.
  std::uint64_t bytes = 0;
  std::string path;       // the file written (folder + "/" + final name); empty when none
  std::string extension;  // SniffImageType of the body's first bytes, when Done or an empty file was written
  // The picture came (a 2xx answer with a body, or a keepEmpty job's empty
  // file was due) but its file could not be written: a full disk, a name too
  // long, a missing folder. `error` says why. Not the same as an empty
  // download: the picture exists, it just was not saved.
  bool writeFailed = false;
  std::string error;

  // What a one-at-a-time download calls a picture: a 2xx answer with bytes.
  bool HasBody() const { return status == FetchStatus::Done && bytes > 0; }
  bool Saved() const { return !path.empty(); }
};

class PictureBatch {
 public:
  // At most `connections` transfers run at once (clamped to 1..64).
  explicit PictureBatch(int connections);
  ~PictureBatch();
  PictureBatch(const PictureBatch&) = delete;
  PictureBatch& operator=(const PictureBatch&) = delete;

  // Fetches every job and returns one result per job, in the jobs' order.
  // Jobs naming the same address (exactly) share one download and each gets
  // its result; among those, jobs naming the same file share the file, and
  // jobs naming different files each get a copy. `cancelled` is asked at
  // least every 100 ms; once it answers true every running transfer ends at
  // once, leaves no file, and every job not finished is Cancelled. Runs on
  // the caller's thread; one batch serves one thread at a time.
  std::vector<PictureResult> Fetch(const std::vector<PictureJob>& jobs, const PictureLimits& limits,
                                   const std::function<bool()>& cancelled = {});

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace varnel::net
