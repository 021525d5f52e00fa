/*
 * Carries out libcurl's header and body calls for one picture download. Each status line starts a
 * new response and drops the previous body. Content-Length lines and received bytes are checked
 * against `maxBytes`. Body bytes first gather in the connection's stage and go to the files once
 * it would overflow. A call stops the transfer by returning 0, after setting `tooLarge`,
 * `badStatus` or `unsaved` to record why.
 */
#include "core/net/PictureTransfer.h"

#include <algorithm>
#include <climits>

#include "core/text/TextRoutines.h"

namespace varnel::net::picture {

void Transfer::RestartBody() {
  // Files are opened only once bytes arrive, so with nothing received there is nothing to discard.
  if (received > 0) {
    for (Sink& sink : sinks) {
      sink.file.Discard();
      sink.failed = false;
      sink.error.clear();
    }
  }
  received = 0;
  head.clear();
  if (stage) stage->clear();
}

bool Transfer::WriteToSinks(std::string_view bytes) {
  bool taken = false;
  for (Sink& sink : sinks) {
    if (sink.failed) continue;
    if (!sink.file.IsOpen() && !sink.file.Open(sink.folder, &sink.error)) {
      sink.failed = true;
      continue;
    }
    if (!sink.file.Append(bytes, &sink.error)) {
      sink.failed = true;
      sink.file.Discard();
      continue;
    }
    taken = true;
  }
  return taken;
}

bool Transfer::FlushStage() {
  if (!stage || stage->empty()) return true;
  const bool taken = WriteToSinks(*stage);
  stage->clear();
  return taken;
}

long StatusCodeOf(std::string_view statusLine) {
  // "HTTP/1.1 200 OK", "HTTP/2 200"
  const size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  // Reads at most three digits after the first space, so "HTTP/1.1 200 OK" gives 200; a non-digit
  // among them gives 0.
  for (size_t i = space + 1; i < statusLine.size() && i < space + 4; ++i) {
    const char c = statusLine[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

long long ContentLengthOf(std::string_view line) {
  constexpr std::string_view kName = "content-length:";
  // The name is matched without regard to letter case; "Content-Length: 1234" gives 1234, and a
  // line with no digits after the name gives -1.
  if (line.size() <= kName.size() || text::AsciiLower(std::string(line.substr(0, kName.size()))) != kName) return -1;
  long long value = -1;
  for (char c : line.substr(kName.size())) {
    if (c == ' ' || c == '\t') {
      if (value >= 0) break;
      continue;
    }
    if (c < '0' || c > '9') break;
    const long long digit = c - '0';
    if (value < 0) value = 0;
    // An overflowing value is clamped to LLONG_MAX, which still exceeds any cap.
    if (value > (LLONG_MAX - digit) / 10) return LLONG_MAX;
    value = value * 10 + digit;
  }
  return value;
}

size_t OnHeader(char* data, size_t size, size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  const size_t n = size * count;
  const std::string_view line(data, n);
  // A redirect's or 100-continue's response comes before the final one; each restarts the body.
  if (line.rfind("HTTP/", 0) == 0) {
    transfer.code = StatusCodeOf(line);
    transfer.RestartBody();
    return n;
  }
  // A picture that announces more than the cap is refused before its first
  // byte; a redirect's or an error page's length does not matter.
  const long long length = ContentLengthOf(line);
  if (length >= 0 && IsSuccess(transfer.code) && static_cast<unsigned long long>(length) > transfer.maxBytes) {
    transfer.tooLarge = true;
    return 0;  // anything but n ends the transfer
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  const size_t n = size * count;
  if (n == 0) return 0;
  // An error page is no picture: it is not read, let alone saved.
  if (!IsSuccess(transfer.code)) {
    transfer.badStatus = true;
    return 0;
  }
  // `received` never exceeds `maxBytes`, so this cannot wrap: with a cap of 100, 90 received and
  // 20 arriving, the transfer is TooLarge.
  if (n > transfer.maxBytes - transfer.received) {
    transfer.tooLarge = true;
    return 0;
  }
  if (transfer.head.size() < kSniffBytes) transfer.head.append(data, std::min(n, kSniffBytes - transfer.head.size()));
  transfer.received += n;
  bool taken = true;
  // A 40 KiB picture stays whole in the 64 KiB stage; a bigger one flushes the stage, then writes
  // each later piece straight to its files.
  if (transfer.stage && transfer.stage->size() + n <= kStageBytes) {
    transfer.stage->append(data, n);
  } else {
    taken = transfer.FlushStage() && transfer.WriteToSinks(std::string_view(data, n));
  }
  if (!taken) {
    // No file can take the picture: reading it on is no use.
    transfer.unsaved = true;
    return 0;
  }
  return n;
}

}  // namespace varnel::net::picture
