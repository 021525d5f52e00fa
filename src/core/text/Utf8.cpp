#include "core/text/Gbk.h"

#include <string>

#include "core/text/Utf8Sequences.h"

// The UTF-8 side of the text conversions: validity, repair, and the step to
// UTF-16.
namespace varnel::text {
namespace {

using utf8::AsciiRunEnd;
using utf8::kReplacement;
using utf8::Utf8SequenceLength;
using utf8::ValidSequenceAt;

// The offset of the first byte that starts no valid sequence; the size when
// there is none.
size_t FirstInvalidAt(std::string_view bytes, size_t i) {
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  while ((i = AsciiRunEnd(bytes, i)) < n) {
    // Chinese text is a run of three-byte sequences: those whose first byte
    // puts no bound on the second one are checked here in line, the rest by
    // the full rules.
    while (i + 3 <= n) {
      const unsigned c = p[i];
      if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && (p[i + 1] & 0xC0) == 0x80 &&
          (p[i + 2] & 0xC0) == 0x80)
        i += 3;
      else if (c >= 0xC2 && c <= 0xDF && (p[i + 1] & 0xC0) == 0x80)
        i += 2;
      else
        break;
    }
    if (i >= n || p[i] < 0x80) continue;
    const size_t len = ValidSequenceAt(bytes, i);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) { return FirstInvalidAt(bytes, 0) == bytes.size(); }

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t from = 0;
  // Valid stretches are copied whole; each bad byte becomes U+FFFD.
  for (size_t bad = FirstInvalidAt(bytes, 0); bad < bytes.size(); bad = FirstInvalidAt(bytes, from)) {
    out.append(bytes.substr(from, bad - from)).append(kReplacement);
    from = bad + 1;
  }
  out.append(bytes.substr(from));
  return out;
}

size_t RawOffsetOfSanitized(std::string_view bytes, size_t offset) {
  return utf8::InputOffsetOf(bytes, offset, [&](size_t i) {
    const size_t len = ValidSequenceAt(bytes, i);
    return len > 0 ? std::pair{len, len} : std::pair{size_t{1}, kReplacement.size()};
  });
}

Bytes Utf8ToUtf16Le(std::string_view utf8) {
  Bytes out;
  out.reserve(utf8.size() * 2);
  std::string clean = SanitizeUtf8(utf8);
  auto put = [&out](unsigned unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
  };
  size_t i = 0;
  while (i < clean.size()) {
    unsigned char c = static_cast<unsigned char>(clean[i]);
    size_t len = Utf8SequenceLength(c);
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace varnel::text
