#pragma once
// One download of a picture batch and the files it feeds, with libcurl's
// header and body calls that fill them: the status of each response, the cap
// on the announced and the received length, the first bytes for the type,
// and the body gathered in the connection's buffer and written in pieces.
// PictureBatch runs many of these at once; this part knows nothing of that.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/PictureBatch.h"
#include "core/text/StreamedFile.h"

namespace varnel::net::picture {

// SniffImageType looks at no more than the first ten bytes of a body.
inline constexpr std::size_t kSniffBytes = 10;
// Bytes of a body gathered before they go to its files: most pictures reach
// their file in one write, larger ones in pieces of this size.
inline constexpr std::size_t kStageBytes = 64 * 1024;

inline bool IsSuccess(long code) { return code >= 200 && code <= 299; }

// One destination file of a download.
struct Sink {
  std::string folder;
  std::string name;
  bool nameIsStem = true;
  bool keepEmpty = false;
  std::vector<std::size_t> jobs;
  text::StreamedFile file;
  bool failed = false;  // its file could not be written
  std::string error;

  bool Matches(const PictureJob& job) const {
    return folder == job.folder && name == job.name && nameIsStem == job.nameIsStem;
  }
  std::string FinalName(const std::string& extension) const { return nameIsStem ? name + "." + extension : name; }
};

// One download: an address and the files it feeds.
struct Transfer {
  std::string address;
  std::vector<Sink> sinks;
  std::uint64_t maxBytes = 0;
  CURL* handle = nullptr;
  std::size_t slot = 0;
  bool finished = false;

  long code = 0;  // status of the response being received
  std::uint64_t received = 0;
  std::string head;  // the body's first kSniffBytes bytes
  bool tooLarge = false;
  bool badStatus = false;  // a body of a non-2xx answer began
  bool unsaved = false;    // the body began but no file could take it
  // The body's bytes not yet written (the connection's buffer, kept from
  // one transfer to the next); null for a transfer that never started.
  std::string* stage = nullptr;

  // A new response replaces what an earlier one of the same exchange gave.
  void RestartBody();
  // Writes `bytes` to every file that can still take them; false when none can.
  bool WriteToSinks(std::string_view bytes);
  // Writes what the stage holds; false when no file could take it.
  bool FlushStage();
};

// The status code of an HTTP status line ("HTTP/1.1 200 OK"); 0 when none.
long StatusCodeOf(std::string_view statusLine);
// The value of a Content-Length line, or -1 when `line` is none.
long long ContentLengthOf(std::string_view line);

// libcurl's header and body calls; `target` is the Transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* target);
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* target);

}  // namespace varnel::net::picture
