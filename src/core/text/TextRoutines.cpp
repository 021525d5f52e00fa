#include "core/text/TextRoutines.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

#include <nettle/md5.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace varnel::text {
namespace {

constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // "　"

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

const char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

size_t FindAnyByte(std::string_view text, std::string_view bytes, size_t from) {
  const size_t n = text.size();
  const char* const data = text.data();
  size_t i = from;
#ifdef __SSE2__
  if (bytes.size() <= 8) {
    __m128i wanted[8];
    for (size_t k = 0; k < bytes.size(); ++k) wanted[k] = _mm_set1_epi8(bytes[k]);
    for (; i + 16 <= n; i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      __m128i hit = _mm_setzero_si128();
      for (size_t k = 0; k < bytes.size(); ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, wanted[k]));
      if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
  }
#endif
  // The last bytes (and short texts, the common case between two marks),
  // each looked up in a set of bits.
  std::uint64_t set[4] = {0, 0, 0, 0};
  for (const char wanted : bytes) {
    const unsigned char c = static_cast<unsigned char>(wanted);
    set[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if ((set[c >> 6] >> (c & 63)) & 1) return i;
  }
  return std::string_view::npos;
}

namespace {

// True when `needle` (two bytes or more) stands at `at`, its first two bytes
// known to match already.
bool RestMatchesNoCase(std::string_view haystack, std::string_view needle, size_t at) {
  size_t k = 2;
  while (k < needle.size() && LowerAscii(haystack[at + k]) == LowerAscii(needle[k])) ++k;
  return k == needle.size();
}

#if defined(__SSE2__)
// The places of sixteen whose byte is `c` ignoring ASCII case: a letter is
// compared with the case bit set on both sides, which only its cases share.
struct FoldedByte {
  explicit FoldedByte(char c) {
    const char lower = LowerAscii(c);
    const bool letter = lower >= 'a' && lower <= 'z';
    caseBit = _mm_set1_epi8(letter ? 0x20 : 0);
    target = _mm_set1_epi8(lower);
  }
  __m128i Matches(__m128i v) const { return _mm_cmpeq_epi8(_mm_or_si128(v, caseBit), target); }
  __m128i caseBit, target;
};

// FindNoCase of a needle of two bytes or more from `i`, its first two bytes
// looked for sixteen places at a time: a first byte the text is dense with
// ("<") costs no call per place. `i` ends where the blocks ended.
size_t FindPairsNoCase(std::string_view haystack, std::string_view needle, size_t& i, size_t last) {
  const FoldedByte first(needle[0]), second(needle[1]);
  const char* const data = haystack.data();
  auto pairs = [&](size_t at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    return _mm_and_si128(first.Matches(a), second.Matches(b));
  };
  // The needle's place in the sixteen from `at`, if it stands there; npos
  // for a place past `last`, which ends the search.
  auto inBlock = [&](size_t at, size_t& found) {
    for (int mask = _mm_movemask_epi8(pairs(at)); mask != 0; mask &= mask - 1) {
      found = at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      if (found > last) found = std::string_view::npos;
      if (found == std::string_view::npos || RestMatchesNoCase(haystack, needle, found)) return true;
    }
    return false;
  };
  size_t found = std::string_view::npos;
  // Sixty-four places are passed over at once where none holds the pair.
  for (; i <= last && i + 65 <= haystack.size(); i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(pairs(i), pairs(i + 16)), _mm_or_si128(pairs(i + 32), pairs(i + 48)));
    if (_mm_movemask_epi8(any) == 0) continue;
    for (size_t k = 0; k < 64; k += 16)
      if (inBlock(i + k, found)) return found;
  }
  for (; i <= last && i + 17 <= haystack.size(); i += 16)
    if (inBlock(i, found)) return found;
  return std::string_view::npos;
}
#endif

}  // namespace

size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  const size_t last = haystack.size() - needle.size();
  size_t i = from;
#if defined(__SSE2__)
  if (needle.size() >= 2)
    if (const size_t at = FindPairsNoCase(haystack, needle, i, last); at != std::string_view::npos) return at;
#endif
  // The first byte is looked for with memchr, in both cases for a letter:
  // these searches run over descriptions and pages of megabytes.
  const char lower = LowerAscii(needle[0]);
  const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 32) : lower;
  const char* const data = haystack.data();
  while (i <= last) {
    const size_t span = last - i + 1;
    const char* hit = static_cast<const char*>(std::memchr(data + i, lower, span));
    if (upper != lower) {
      const size_t bound = hit ? static_cast<size_t>(hit - (data + i)) : span;
      if (const void* other = std::memchr(data + i, upper, bound)) hit = static_cast<const char*>(other);
    }
    if (!hit) return std::string_view::npos;
    const size_t at = static_cast<size_t>(hit - data);
    size_t k = 1;
    while (k < needle.size() && LowerAscii(haystack[at + k]) == LowerAscii(needle[k])) ++k;
    if (k == needle.size()) return at;
    i = at + 1;
  }
  return std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(find, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(with);
    pos = hit + find.size();
  }
  out.append(text.substr(pos));
  return out;
}

void ReplaceAllIn(std::string& text, std::string_view find, std::string_view with, std::string& scratch) {
  if (find.empty()) return;
  size_t hit = text.find(find);
  if (hit == std::string::npos) return;
  if (find.size() == with.size()) {
    for (; hit != std::string::npos; hit = text.find(find, hit + find.size())) text.replace(hit, find.size(), with);
    return;
  }
  scratch.clear();
  size_t pos = 0;
  for (; hit != std::string::npos; hit = text.find(find, pos)) {
    scratch.append(text, pos, hit - pos).append(with);
    pos = hit + find.size();
  }
  scratch.append(text, pos, std::string::npos);
  text.swap(scratch);
}

std::string Trim(std::string_view text) {
  while (true) {
    if (!text.empty() && text.front() == ' ')
      text.remove_prefix(1);
    else if (text.substr(0, kFullWidthSpace.size()) == kFullWidthSpace)
      text.remove_prefix(kFullWidthSpace.size());
    else
      break;
  }
  while (true) {
    if (!text.empty() && text.back() == ' ')
      text.remove_suffix(1);
    else if (text.size() >= kFullWidthSpace.size() &&
             text.substr(text.size() - kFullWidthSpace.size()) == kFullWidthSpace)
      text.remove_suffix(kFullWidthSpace.size());
    else
      break;
  }
  return std::string(text);
}

double NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i++] - '0') * scale;
      scale /= 10;
      any = true;
    }
  }
  if (!any) return 0;
  if (negative) value = -value;
  return std::fabs(value) <= 1e-7 ? 0 : value;
}

long long IntegerValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value > (1LL << 58)) break;  // far beyond any count a page holds; stop before overflow
    value = value * 10 + (text[i++] - '0');
  }
  return negative ? -value : value;
}

std::string SliceBetween(std::string_view text, std::string_view before, std::string_view after) {
  if (before.empty() && after.empty()) return {};
  if (after.empty()) {
    size_t b = text.find(before);
    return b == std::string_view::npos ? std::string() : std::string(text.substr(b + before.size()));
  }
  if (before.empty()) {
    size_t a = text.find(after);
    return a == std::string_view::npos ? std::string() : std::string(text.substr(0, a));
  }
  size_t b = text.find(before);
  if (b == std::string_view::npos) return {};
  size_t start = b + before.size();
  size_t a = text.find(after, start);
  if (a == std::string_view::npos) return {};
  return std::string(text.substr(start, a - start));
}

std::string TextBetween(std::string_view text, std::string_view before, std::string_view after) {
  const std::string b = ReplaceAll(before, "#引号", "\"");
  const std::string a = ReplaceAll(after, "#引号", "\"");
  if (text.empty() || a.empty()) return {};
  size_t hit = FindNoCase(text, b);
  if (hit == std::string_view::npos) return {};
  std::string_view rest = text.substr(hit + b.size());
  size_t end = FindNoCase(rest, a);
  if (end == std::string_view::npos) return {};
  return std::string(rest.substr(0, end));
}

std::string DeclaredCharset(std::string_view bytes) {
  // A declaration sits in the head; a look at the first 16 KB is enough and
  // keeps large pages cheap.
  std::string head = AsciiLower(bytes.substr(0, 16384));
  size_t pos = std::string::npos;
  if (head.compare(0, 5, "<?xml") == 0) {
    size_t end = head.find("?>");
    size_t enc = head.find("encoding", 0);
    if (enc != std::string::npos && (end == std::string::npos || enc < end)) pos = enc + 8;
  }
  if (pos == std::string::npos) {
    size_t cs = head.find("charset");
    if (cs == std::string::npos) return {};
    pos = cs + 7;
  }
  while (pos < head.size() && (head[pos] == ' ' || head[pos] == '=' || head[pos] == '"' || head[pos] == '\'')) ++pos;
  std::string name;
  while (pos < head.size()) {
    char c = head[pos++];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':')
      name += c;
    else
      break;
  }
  return name;
}

namespace {

// Whether undeclared page bytes are UTF-8 rather than GBK: valid UTF-8 whose
// non-ASCII characters are mostly written in three or four bytes, as Chinese
// text is. A GBK text of a character or two can pass for valid UTF-8, but its
// pairs of bytes then read as two-byte sequences.
bool LooksLikeUtf8(std::string_view bytes) {
  size_t shortSequences = 0, longSequences = 0;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const size_t length = lead < 0x80             ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (length == 0 || lead == 0xC0 || lead == 0xC1 || lead > 0xF4 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    if (length == 2) ++shortSequences;
    if (length > 2) ++longSequences;
    i += length;
  }
  return longSequences > shortSequences;
}

}  // namespace

std::string PageText(std::string_view bytes) {
  std::string copy(bytes);
  for (char& c : copy)
    if (c == '\0') c = ' ';
  std::string charset = DeclaredCharset(copy);
  // Pages of today's marketplace are UTF-8 and may name their charset only in
  // the HTTP answer (a page saved from a browser may carry its declaration
  // behind 16 KB of inserted scripts); like a browser, read such a page as
  // UTF-8 when its bytes show it.
  if (charset.empty() && LooksLikeUtf8(copy)) charset = "utf-8";
  return CharsetToUtf8(copy, charset);
}

std::string TextBefore(std::string_view text, std::string_view separator) {
  size_t hit = text.find(separator);
  if (separator.empty() || hit == std::string_view::npos) return {};
  return std::string(text.substr(0, hit));
}

std::string TextAfterLast(std::string_view text, std::string_view separator) {
  size_t hit = text.rfind(separator);
  if (separator.empty() || hit == std::string_view::npos) return {};
  return std::string(text.substr(hit + separator.size()));
}

std::string LogTimestampOf(int year, int month, int day, int hour, int minute, int second) {
  std::string out = std::to_string(year) + "年" + std::to_string(month) + "月" + std::to_string(day) + "日";
  if (second != 0)
    out += std::to_string(hour) + "时" + std::to_string(minute) + "分" + std::to_string(second) + "秒";
  else if (minute != 0)
    out += std::to_string(hour) + "时" + std::to_string(minute) + "分";
  else if (hour != 0)
    out += std::to_string(hour) + "时";
  return out;
}

namespace {
struct LocalNow {
  std::tm tm{};
  int millis = 0;
};
LocalNow ReadLocalClock() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  LocalNow out;
  localtime_r(&secs, &out.tm);
  out.millis = static_cast<int>(ms % 1000);
  return out;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
}  // namespace

std::string LogTimestamp() {
  // A copy run writes several log lines per item, most of them within the
  // same second: each thread keeps the text of the last second it stamped,
  // so that the local-time conversion and the formatting run once a second.
  thread_local std::time_t t_second = -1;
  thread_local std::string t_text;
  const std::time_t second = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  if (second != t_second) {
    std::tm tm{};
    localtime_r(&second, &tm);
    t_text = LogTimestampOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    t_second = second;
  }
  return t_text;
}

std::string UnixTimeTextOf(int year, int month, int day, int hour, int minute, int second, int millis,
                           bool milliseconds) {
  // Both instants are local clock values: no time-zone conversion, only the
  // fixed 08:00:00 origin of the marketplace's clock.
  long long seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                      hour * 3600LL + minute * 60LL + second - 8 * 3600LL;
  if (!milliseconds) return std::to_string(seconds);
  return std::to_string(seconds * 1000 + millis);
}

std::string UnixTimeText(bool milliseconds) {
  LocalNow now = ReadLocalClock();
  return UnixTimeTextOf(now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour, now.tm.tm_min,
                        now.tm.tm_sec, now.millis, milliseconds);
}

namespace {

void Md5Of(std::string_view bytes, unsigned char* digest) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  md5_digest(&context, MD5_DIGEST_SIZE, digest);
}

}  // namespace

std::string Md5Text32(std::string_view text) {
  const Bytes gbk = Utf8ToGbk(text);
  unsigned char digest[MD5_DIGEST_SIZE];
  Md5Of(gbk, digest);
  static const char kHexLower[] = "0123456789abcdef";
  char hex[2 * MD5_DIGEST_SIZE];
  for (size_t k = 0; k < MD5_DIGEST_SIZE; ++k) {
    hex[2 * k] = kHexLower[digest[k] >> 4];
    hex[2 * k + 1] = kHexLower[digest[k] & 0xF];
  }
  return std::string(hex, sizeof hex);
}

std::string Md5Text16(std::string_view text) { return Md5Text32(text).substr(8, 16); }

std::string PercentEncodeGbk(std::string_view text) {
  const Bytes gbk = Utf8ToGbk(text);
  std::string out;
  out.reserve(gbk.size() * 3);
  for (unsigned char c : gbk) {
    out += '%';
    out += kHexUpper[c >> 4];
    out += kHexUpper[c & 0xF];
  }
  return out;
}

std::string SniffImageType(std::string_view data) {
  // The signature text writes a zero byte as "00" and any other byte without a
  // leading zero (0x0A as "A"); the rules below are tests on that text.
  std::string h;
  for (size_t i = 0; i < data.size() && i < 10; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == 0)
      h += "00";
    else {
      if (c >> 4) h += kHexUpper[c >> 4];
      h += kHexUpper[c & 0xF];
    }
  }
  auto starts = [&h](std::string_view p) { return h.compare(0, p.size(), p) == 0; };
  auto first = [&h](size_t n, std::string_view p) { return h.size() >= n && h.compare(0, n, p) == 0; };
  if (starts("FFD8")) return "jpg";
  if (first(10, "0000100000")) return "tga";
  if (first(12, "474946383961") || first(12, "474946383761")) return "gif";
  if (starts("89504E47")) return "png";
  if (starts("424D")) return "bmp";
  if (starts("4D4D") || starts("4949")) return "tiff";
  if (first(14, "00001001002020")) return "ico";
  if (starts("464F524D")) return "iff";
  if (starts("52494646")) return "ani";
  return h.substr(0, 10) + ".JPG";
}

}  // namespace varnel::text
