#include "core/text/Gbk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>
#include <utility>

namespace varnel::text {
namespace {

// One iconv descriptor per thread and direction: descriptors carry shift state
// and must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Runs the conversion, appending to `out`; on a sequence the target cannot
// hold (or the source does not allow) it writes `replacement` and skips
// `skip(input)` bytes.
template <typename SkipFn>
void ConvertInto(Converter& conv, std::string_view input, std::string_view replacement, SkipFn skip, std::string& out) {
  iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  char buffer[4096];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(conv.get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end): replace and go on.
    size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
    if (n == 0) n = 1;
    out.append(replacement);
    in += n;
    inLeft -= n;
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  }
}

template <typename SkipFn>
std::string Convert(Converter& conv, std::string_view input, std::string_view replacement, SkipFn skip) {
  if (!conv.ok()) return std::string(input);
  std::string out;
  out.reserve(input.size() * 2 + 16);
  ConvertInto(conv, input, replacement, skip, out);
  return out;
}

Converter& ToGbk() {
  thread_local Converter conv("GBK", "UTF-8");
  return conv;
}
Converter& FromGbk() {
  thread_local Converter conv("UTF-8", "GBK");
  return conv;
}

}  // namespace

namespace {

// Length of the valid UTF-8 sequence at `i`; 0 when the byte there starts none
// (overlong forms, surrogates and values past U+10FFFF are not valid).
size_t ValidSequenceAt(std::string_view bytes, size_t i) {
  const unsigned char c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) return 1;
  const size_t len = Utf8SequenceLength(c);
  if (len == 1 || i + len > bytes.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
  const unsigned char c1 = static_cast<unsigned char>(bytes[i + 1]);
  if (len == 2 && c < 0xC2) return 0;
  if (len == 3 && c == 0xE0 && c1 < 0xA0) return 0;
  if (len == 3 && c == 0xED && c1 >= 0xA0) return 0;
  if (len == 4 && c == 0xF0 && c1 < 0x90) return 0;
  if (len == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90))) return 0;
  return len;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Walks the input one converted character at a time (`step` gives the bytes
// it takes and the bytes it becomes) up to the character that holds `offset`.
template <typename StepFn>
size_t InputOffsetOf(std::string_view input, size_t offset, StepFn step) {
  size_t in = 0, out = 0;
  while (in < input.size()) {
    const auto [taken, made] = step(in);
    if (out + made > offset) return in;
    in += taken;
    out += made;
  }
  return input.size();
}

}  // namespace

namespace {

// The end of the run of ASCII bytes that begins at `i`, eight bytes at a time
// where it can: most of a page or description is markup.
size_t AsciiRunEnd(std::string_view bytes, size_t i) {
  const size_t n = bytes.size();
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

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
  return InputOffsetOf(bytes, offset, [&](size_t i) {
    const size_t len = ValidSequenceAt(bytes, i);
    return len > 0 ? std::pair{len, len} : std::pair{size_t{1}, kReplacement.size()};
  });
}

// The converter decides character by character, so converting one character
// alone gives what it became in the whole text: a byte that converts to one
// character on its own is one, else a lead byte with its trail byte, else a
// bad byte that became U+FFFD.
size_t GbkOffsetOf(std::string_view gbk, size_t offset) {
  auto oneCharacter = [](const std::string& utf8) {
    return !utf8.empty() && utf8.size() == Utf8SequenceLength(static_cast<unsigned char>(utf8[0])) &&
           utf8 != kReplacement;
  };
  return InputOffsetOf(gbk, offset, [&](size_t i) {
    if (static_cast<unsigned char>(gbk[i]) < 0x80) return std::pair{size_t{1}, size_t{1}};
    for (size_t len = 1; len <= 2 && i + len <= gbk.size(); ++len)
      if (std::string utf8 = GbkToUtf8(gbk.substr(i, len)); oneCharacter(utf8)) return std::pair{len, utf8.size()};
    return std::pair{size_t{1}, kReplacement.size()};
  });
}

namespace {

// The GBK form of the 256 code points of one block, as the converter gives
// each alone ("?" for one GBK lacks). GBK is stateless, so a text converts
// character by character as it does in one piece; the blocks a text uses are
// made once for the process, which turns a description of megabytes into a
// table lookup per character instead of a converter call per run.
// A character's bytes and their count lie side by side, so that converting
// it reads one cache line of the block, not two: Chinese text jumps from
// block to block, and these reads were most of a conversion's time.
struct GbkEntry {
  std::array<char, 2> bytes{};
  std::uint8_t length = 0;  // 0: the converter is asked each time
  std::uint8_t unused = 0;
};
struct GbkBlock {
  std::array<GbkEntry, 256> entries{};
};

// The converter a block is made with: from UCS-4, which the system's
// converter takes as it is, where UTF-8 input is decoded first, at many
// times the cost of the conversion itself. GBK is defined per character, so
// a character converts alike from either form.
Converter& Ucs4ToGbk() {
  thread_local Converter conv("GBK", "UCS-4BE");
  return conv;
}

// The block is made in one converter call: its characters, each followed by
// a line feed, converted as one text and cut at the line feeds. GBK's bytes
// of a character never include 0x0A, and a character the converter refuses
// comes out as its "?" between two line feeds, as it would alone.
const GbkBlock* MakeGbkBlock(std::uint32_t first) {
  auto block = std::make_unique<GbkBlock>();
  std::array<char, 256 * 8> input;
  size_t length = 0;
  auto put = [&](std::uint32_t cp) {
    input[length] = static_cast<char>(cp >> 24);
    input[length + 1] = static_cast<char>((cp >> 16) & 0xFF);
    input[length + 2] = static_cast<char>((cp >> 8) & 0xFF);
    input[length + 3] = static_cast<char>(cp & 0xFF);
    length += 4;
  };
  for (std::uint32_t k = 0; k < 256; ++k) {
    const std::uint32_t cp = first + k;
    if (cp >= 0x80 && (cp < 0xD800 || cp > 0xDFFF)) put(cp);
    put('\n');
  }
  Converter& conv = Ucs4ToGbk();
  if (!conv.ok()) return block.release();  // every character asks the UTF-8 converter
  std::string out;
  out.reserve(256 * 3);
  ConvertInto(conv, std::string_view(input.data(), length), "?", [](std::string_view) { return size_t{4}; }, out);
  std::string_view rest(out);
  for (std::uint32_t k = 0; k < 256 && !rest.empty(); ++k) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;
    const std::string_view one = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::uint32_t cp = first + k;
    if (cp < 0x80 || (cp >= 0xD800 && cp <= 0xDFFF) || one.empty() || one.size() > 2) continue;
    block->entries[k].bytes = {one[0], one.size() > 1 ? one[1] : '\0'};
    block->entries[k].length = static_cast<std::uint8_t>(one.size());
  }
  return block.release();
}

const GbkBlock& GbkBlockOf(std::uint32_t cp) {
  static std::array<std::atomic<const GbkBlock*>, 256> blocks{};
  std::atomic<const GbkBlock*>& slot = blocks[cp >> 8];
  if (const GbkBlock* made = slot.load(std::memory_order_acquire)) return *made;
  const GbkBlock* mine = MakeGbkBlock(cp & ~0xFFu);
  const GbkBlock* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
    delete mine;  // another thread made it first
    return *expected;
  }
  return *mine;
}

}  // namespace

namespace {

// The length of the valid two- or three-byte sequence at `i` (a character of
// the Basic Multilingual Plane but a surrogate), or 0 for any other.
inline size_t BmpSequenceAt(const unsigned char* p, size_t i, size_t n) {
  const unsigned c = p[i];
  if (c >= 0xC2 && c <= 0xDF) return i + 2 <= n && (p[i + 1] & 0xC0) == 0x80 ? 2 : 0;
  if ((c & 0xF0) != 0xE0 || i + 3 > n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return 0;
  if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0)) return 0;
  return 3;
}

// Valid UTF-8 to GBK, checked as it is converted: ASCII is the same bytes in
// GBK, the other characters of the Basic Multilingual Plane come from the
// blocks, the rest (which GBK lacks) from the converter. Converts from `i`
// into `dst` (from `w`) and stops at the first byte that starts no valid
// sequence, or at a character the converter would make longer than it was.
// No character is written before its bytes are read and none takes more
// bytes than it had, so `dst` may be the text itself. Gives where it wrote
// to; `i` is where it stopped (the size when it converted everything).
size_t ConvertValidPrefix(Converter& conv, std::string_view utf8, size_t& stoppedAt, char* const dst, size_t w) {
  // Bytes written through `dst` could change whatever a reference names, so
  // the position is kept here (in a register) and handed back at the end.
  size_t i = stoppedAt;
  const size_t n = utf8.size();
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(utf8.data());
  auto skip = [](std::string_view rest) { return Utf8SequenceLength(static_cast<unsigned char>(rest[0])); };
  const GbkBlock* block = nullptr;
  std::uint32_t blockNumber = UINT32_MAX;  // of `block`
  bool stopped = false;
  while (i < n && !stopped) {
    const size_t high = AsciiRunEnd(utf8, i);
    std::memmove(dst + w, p + i, high - i);
    w += high - i;
    i = high;
    while (i < n && p[i] >= 0x80) {
      const unsigned c = p[i];
      size_t len;
      std::uint32_t cp = 0;
      // Chinese text is a run of three-byte sequences whose first byte puts
      // no bound on the second one: those are decoded in line.
      if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && i + 3 <= n && (p[i + 1] & 0xC0) == 0x80 &&
          (p[i + 2] & 0xC0) == 0x80) {
        len = 3;
        cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      } else {
        len = BmpSequenceAt(p, i, n);
        cp = len == 2   ? ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu)
             : len == 3 ? ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu)
                        : 0;
      }
      // Neighbouring characters mostly share a block.
      if (cp && (cp >> 8) != blockNumber) {
        blockNumber = cp >> 8;
        block = &GbkBlockOf(cp);
      }
      if (cp) {
        const GbkEntry& entry = block->entries[cp & 0xFF];
        if (entry.length > 0) {
          // Both bytes stored (a character here had two bytes or more), the
          // length counted. Two bytes (every Chinese character) is a branch
          // the processor predicts, not a sum that waits for the table.
          dst[w] = entry.bytes[0];
          dst[w + 1] = entry.bytes[1];
          if (__builtin_expect(entry.length == 2, 1))
            w += 2;
          else
            w += 1;
          i += len;
          continue;
        }
      }
      const size_t whole = cp ? len : ValidSequenceAt(utf8, i);
      std::string converted;
      if (whole > 0) ConvertInto(conv, utf8.substr(i, whole), "?", skip, converted);
      if (whole == 0 || converted.size() > whole) {
        stopped = true;
        break;
      }
      std::memcpy(dst + w, converted.data(), converted.size());
      w += converted.size();
      i += whole;
    }
  }
  stoppedAt = i;
  return w;
}

// Valid UTF-8 to GBK into `out`; false, with `out` undefined, for any other
// text.
bool ValidUtf8ToGbk(Converter& conv, std::string_view utf8, Bytes& out) {
  // A character never takes more bytes in GBK than in UTF-8.
  out.resize(utf8.size());
  size_t i = 0;
  const size_t w = ConvertValidPrefix(conv, utf8, i, out.data(), 0);
  out.resize(w);
  return i == utf8.size();
}

}  // namespace

Bytes Utf8ToGbk(std::string_view utf8) {
  const size_t n = utf8.size();
  if (AsciiRunEnd(utf8, 0) == n) return Bytes(utf8);
  auto skip = [](std::string_view rest) { return Utf8SequenceLength(static_cast<unsigned char>(rest[0])); };
  Converter& conv = ToGbk();
  Bytes out;
  if (!conv.ok() || !ValidUtf8ToGbk(conv, utf8, out)) return Convert(conv, utf8, "?", skip);
  return out;
}

Bytes Utf8ToGbkInPlace(std::string&& utf8) {
  Converter& conv = ToGbk();
  if (!conv.ok()) return Utf8ToGbk(std::string_view(utf8));
  size_t i = 0;
  const size_t w = ConvertValidPrefix(conv, utf8, i, utf8.data(), 0);
  if (i == utf8.size()) {
    utf8.resize(w);
    return std::move(utf8);
  }
  // The converter goes on from the first byte the table could not take:
  // GBK is stateless, so the text converts as it would have in one piece.
  auto skip = [](std::string_view rest) { return Utf8SequenceLength(static_cast<unsigned char>(rest[0])); };
  Bytes out = utf8.substr(0, w);
  ConvertInto(conv, std::string_view(utf8).substr(i), "?", skip, out);
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  bool ascii = true;
  for (unsigned char c : gbk)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(gbk);
  return Convert(FromGbk(), gbk, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; });
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset) {
  std::string name;
  for (char c : charset) name += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  if (name == "utf-8" || name == "utf8") return SanitizeUtf8(bytes);
  if (name.empty() || name == "gbk" || name == "gb2312" || name == "cp936" || name == "x-gbk" || name == "windows-936")
    return GbkToUtf8(bytes);
  Converter conv("UTF-8", name.c_str());
  if (!conv.ok()) return GbkToUtf8(bytes);
  return SanitizeUtf8(Convert(conv, bytes, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; }));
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
