#include "core/text/Gbk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <string>
#include <utility>

#include "core/text/Utf8Sequences.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel::text {
namespace {

using utf8::AsciiRunEnd;
using utf8::kReplacement;
using utf8::Utf8SequenceLength;
using utf8::ValidSequenceAt;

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

// The converter decides character by character, so converting one character
// alone gives what it became in the whole text: a byte that converts to one
// character on its own is one, else a lead byte with its trail byte, else a
// bad byte that became U+FFFD.
size_t GbkOffsetOf(std::string_view gbk, size_t offset) {
  auto oneCharacter = [](const std::string& utf8) {
    return !utf8.empty() && utf8.size() == Utf8SequenceLength(static_cast<unsigned char>(utf8[0])) &&
           utf8 != kReplacement;
  };
  return utf8::InputOffsetOf(gbk, offset, [&](size_t i) {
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

// The blocks made so far, by the code point's bits above the lowest eight.
std::array<std::atomic<const GbkBlock*>, 256> g_blocks{};

// The block of `cp`, made on first use.
[[gnu::noinline]] const GbkBlock& MakeBlockOf(std::uint32_t cp) {
  std::atomic<const GbkBlock*>& slot = g_blocks[cp >> 8];
  const GbkBlock* mine = MakeGbkBlock(cp & ~0xFFu);
  const GbkBlock* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
    delete mine;  // another thread made it first
    return *expected;
  }
  return *mine;
}

// The table's entry of `cp` (of the Basic Multilingual Plane).
[[gnu::always_inline]] inline const GbkEntry& EntryOf(std::uint32_t cp) {
  const GbkBlock* block = g_blocks[cp >> 8].load(std::memory_order_acquire);
  return (block ? *block : MakeBlockOf(cp)).entries[cp & 0xFF];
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

// Where a conversion stands: reading `p` at `i` (of `n`), writing `dst` at
// `w`, never ahead of the reading. `dst` may be the text itself.
struct ConversionPlace {
  const unsigned char* p;
  size_t n, i;
  char* dst;
  size_t w;
  bool inPlace;
};

// Copies the run of ASCII bytes at the place, which GBK keeps as they are.
// Sixteen bytes are read and written whole where the write reaches no byte
// not read yet (in place: the writing is at the reading, or sixteen bytes or
// more behind it), which spares a call for each of the many short runs
// between two characters of markup; the run's end is where the first byte
// above 0x7F stands among them.
[[gnu::always_inline]] inline void CopyAsciiRun(ConversionPlace& at) {
  const unsigned char* const p = at.p;
  size_t i = at.i, w = at.w;
#if defined(__SSE2__)
  if (!at.inPlace || w == i || w + 16 <= i) {
    for (; i + 16 <= at.n; i += 16, w += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at.dst + w), block);
      if (const int high = _mm_movemask_epi8(block)) {
        const size_t k = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        at.i = i + k;
        at.w = w + k;
        return;
      }
    }
  }
#endif
  const size_t end = AsciiRunEnd(std::string_view(reinterpret_cast<const char*>(p), at.n), i);
  std::memmove(at.dst + w, p + i, end - i);
  at.i = end;
  at.w = w + (end - i);
}

// Converts the run of three-byte characters at the place (Chinese text) from
// the table, each read as one word, and stops at the first byte that begins
// anything else, at a character the table does not hold, or where fewer
// than four bytes are left. The lead bytes E0 and ED, which bound the byte
// after them (no overlong forms, no surrogates), are left to the full rules.
[[gnu::always_inline]] inline void ConvertThreeByteRun(ConversionPlace& at) {
  constexpr unsigned kUnboundLeads = 0xDFFE;  // bit k: E0 + k needs no bound
  const unsigned char* const p = at.p;
  size_t i = at.i, w = at.w;
  for (; i + 4 <= at.n; i += 3) {
    std::uint32_t word;  // the bytes in little-endian order
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(&word, p + i, 4);
    else
      word = p[i] | p[i + 1] << 8 | p[i + 2] << 16 | static_cast<std::uint32_t>(p[i + 3]) << 24;
    if ((word & 0xC0C0F0u) != 0x8080E0u || !((kUnboundLeads >> (word & 0x0Fu)) & 1)) break;
    const std::uint32_t cp = ((word & 0x0Fu) << 12) | ((word & 0x3F00u) >> 2) | ((word >> 16) & 0x3Fu);
    // A copy: the bytes written below could otherwise be the entry's own.
    const GbkEntry entry = EntryOf(cp);
    if (entry.length == 0) break;
    // Both bytes stored (a character here had three), the length counted.
    std::memcpy(at.dst + w, entry.bytes.data(), 2);
    w += entry.length;
  }
  at.i = i;
  at.w = w;
}

// Converts the one character at the place that the runs above left (a
// two-byte one, a three-byte one near the end, one outside the table): true
// when it did, false at a byte that starts no valid sequence or a character
// the converter would make longer than it was.
bool ConvertOneCharacter(Converter& conv, std::string_view utf8, ConversionPlace& at) {
  const unsigned char* const p = at.p;
  const size_t i = at.i;
  const unsigned c = p[i];
  const size_t len = BmpSequenceAt(p, i, at.n);
  const std::uint32_t cp = len == 2   ? ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu)
                           : len == 3 ? ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu)
                                      : 0;
  if (cp) {
    if (const GbkEntry& entry = EntryOf(cp); entry.length > 0) {
      at.dst[at.w] = entry.bytes[0];
      if (entry.length == 2) at.dst[at.w + 1] = entry.bytes[1];
      at.w += entry.length;
      at.i += len;
      return true;
    }
  }
  const size_t whole = cp ? len : ValidSequenceAt(utf8, i);
  if (whole == 0) return false;
  auto skip = [](std::string_view rest) { return Utf8SequenceLength(static_cast<unsigned char>(rest[0])); };
  std::string converted;
  ConvertInto(conv, utf8.substr(i, whole), "?", skip, converted);
  if (converted.size() > whole) return false;
  std::memcpy(at.dst + at.w, converted.data(), converted.size());
  at.w += converted.size();
  at.i += whole;
  return true;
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
  // the place is kept here (in registers) and handed back at the end.
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(utf8.data());
  ConversionPlace at{p, utf8.size(), stoppedAt, dst, w, reinterpret_cast<const unsigned char*>(dst) == p};
  while (at.i < at.n) {
    CopyAsciiRun(at);
    ConvertThreeByteRun(at);
    if (at.i < at.n && p[at.i] >= 0x80 && !ConvertOneCharacter(conv, utf8, at)) break;
  }
  stoppedAt = at.i;
  return at.w;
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

}  // namespace varnel::text
