#pragma once
// Byte scanners of the markup reader: whitespace tests, searches for one or
// two bytes and for short words, splitting at a separator outside double
// quotes, and the UTF-8 check. They work on raw bytes, know nothing of
// elements, and are kept inline because the reader calls them once per tag.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel::pathdoc::scan {

// Whitespace of this reader: space, tab, CR and LF only.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool IsBlank(std::string_view s) {
  for (char c : s)
    if (!IsSpace(c)) return false;
  return true;
}

// Removes every whitespace byte, wherever it stands.
inline std::string Strip(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!IsSpace(c)) out.push_back(c);
  return out;
}

// The scans below look at 16 bytes per step (SSE2, present on every x86-64);
// elsewhere they walk byte by byte.
#if defined(__SSE2__)
inline unsigned MatchMask(const char* p, __m128i a, __m128i b) {
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b))));
}
#endif

// Position of the first byte in [from, to) equal to `a` or `b`; npos when none.
inline size_t FindEither(std::string_view hay, char a, char b, size_t from, size_t to) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (; i + 16 <= to; i += 16) {
    unsigned mask = MatchMask(hay.data() + i, va, vb);
    if (mask) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < to; ++i)
    if (hay[i] == a || hay[i] == b) return i;
  return std::string_view::npos;
}

inline size_t Find(std::string_view hay, char c, size_t from, size_t to) { return FindEither(hay, c, c, from, to); }

inline size_t CountByte(std::string_view hay, char c) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen byte-wide counters (each match subtracts -1), summed before any
  // of them can overflow.
  const __m128i vc = _mm_set1_epi8(c), zero = _mm_setzero_si128();
  while (i + 16 <= hay.size()) {
    __m128i counters = zero;
    for (int round = 0; round < 255 && i + 16 <= hay.size(); ++round, i += 16) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(chunk, vc));
    }
    __m128i sums = _mm_sad_epu8(counters, zero);
    count +=
        static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < hay.size(); ++i) count += hay[i] == c;
  return count;
}

// A substring search (needle of two bytes or more) that looks for the first
// two bytes together, 16 positions per step, so that the "<" in front of every
// tag does not stop it.
inline size_t FindText(std::string_view hay, std::string_view needle, size_t from) {
  const size_t n = hay.size(), m = needle.size();
  if (from > n || m < 2 || n - from < m) return std::string_view::npos;
  const size_t last = n - m;  // the last position where the needle fits
  size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]), second = _mm_set1_epi8(needle[1]);
  for (; i + 16 <= last; i += 16) {
    const char* p = hay.data() + i;
    __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first);
    __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), second);
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, b))); mask; mask &= mask - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(hay.data() + at, needle.data(), m) == 0) return at;
    }
  }
#endif
  for (; i <= last; ++i)
    if (hay[i] == needle[0] && std::memcmp(hay.data() + i, needle.data(), m) == 0) return i;
  return std::string_view::npos;
}

// End of the piece that starts at `pos`: the next `separator` byte, outside
// double quotes when quoteAware (the quote state runs across pieces, as one
// walk over the data). Returns data.size() when there is none.
inline size_t NextSeparator(std::string_view data, size_t pos, char separator, bool quoteAware, bool& inQuotes) {
  const size_t n = data.size();
  if (!quoteAware) {
    size_t s = Find(data, separator, pos, n);
    return s == std::string_view::npos ? n : s;
  }
  while (pos < n) {
    if (inQuotes) {
      size_t q = Find(data, '"', pos, n);
      if (q == std::string_view::npos) return n;
      inQuotes = false;
      pos = q + 1;
      continue;
    }
    size_t s = FindEither(data, separator, '"', pos, n);
    if (s == std::string_view::npos) return n;
    if (data[s] == separator) return s;
    inQuotes = true;
    pos = s + 1;
  }
  return n;
}

template <typename Fn>
inline bool ForEachPiece(std::string_view data, char separator, bool quoteAware, Fn&& fn) {
  bool inQuotes = false;
  size_t pos = 0;
  for (;;) {
    size_t end = NextSeparator(data, pos, separator, quoteAware, inQuotes);
    if (!fn(data.substr(pos, end - pos))) return false;
    if (end >= data.size()) return true;
    pos = end + 1;
  }
}

#if defined(__SSE2__)
// Sixty-four bytes at a time: each scan below loads a block as four 16-byte
// lanes and turns byte compares into one 64-bit mask, bit i for byte i.
struct Block64 {
  __m128i a, b, c, d;

  // The block at p; past `left` bytes (a short last block) it holds zeros,
  // which none of the scans look for.
  Block64(const char* p, size_t left) {
    if (left >= 64) {
      Load(p);
      return;
    }
    alignas(16) char tail[64] = {};
    std::memcpy(tail, p, left);
    Load(tail);
  }
  void Load(const char* p) {
    a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  }

  // The sign bits of four lanes of compare results, as one mask.
  static uint64_t Bits(__m128i ra, __m128i rb, __m128i rc, __m128i rd) {
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ra))) |
           static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(rb))) << 16 |
           static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(rc))) << 32 |
           static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(rd))) << 48;
  }
  uint64_t Equal(char byte) const {
    const __m128i v = _mm_set1_epi8(byte);
    return Bits(_mm_cmpeq_epi8(a, v), _mm_cmpeq_epi8(b, v), _mm_cmpeq_epi8(c, v), _mm_cmpeq_epi8(d, v));
  }
};

// Bit i set when an odd number of bits at or below i are set.
inline uint64_t PrefixXor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}
#endif

// ForEachPiece for the "<" of markup: the same pieces, found 64 bytes at a
// time. Within a block the places of "<" and of double quotes are bit masks;
// which bytes lie inside quotes follows from the running parity of the quotes
// before them, so a "<" outside quotes is found without walking the bytes.
template <typename Fn>
inline bool ForEachTagPiece(std::string_view data, bool quoteAware, Fn&& fn) {
#if defined(__SSE2__)
  const char* p = data.data();
  const size_t n = data.size();
  size_t pos = 0;        // where the current piece starts
  uint64_t carried = 0;  // all ones when the block starts inside quotes
  for (size_t block = 0; block < n; block += 64) {
    const Block64 bytes(p + block, n - block);
    uint64_t separators = bytes.Equal('<');
    if (quoteAware) {
      const uint64_t inside = PrefixXor(bytes.Equal('"')) ^ carried;
      separators &= ~inside;
      carried = static_cast<uint64_t>(-static_cast<int64_t>(inside >> 63));
    }
    for (; separators; separators &= separators - 1) {
      const size_t end = block + static_cast<size_t>(__builtin_ctzll(separators));
      if (!fn(data.substr(pos, end - pos))) return false;
      pos = end + 1;
    }
  }
  return fn(data.substr(pos));
#else
  return ForEachPiece(data, '<', quoteAware, fn);
#endif
}

// All decimal digits, at most nine of them (larger numbers reach nothing).
inline bool ParseNumber(std::string_view digits, int& n) {
  if (digits.empty() || digits.size() > 9) return false;
  n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

inline bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Skips straight to the first byte of the 16 that is not ASCII.
    if (i + 16 <= n) {
      unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
      if (mask == 0) {
        i += 16;
        continue;
      }
      i += static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    // A run of multi-byte characters (Chinese text) is checked here without
    // going back to the block test after each character.
    do {
      const unsigned c = p[i];
      const size_t left = n - i;
      auto cont = [&](size_t k) { return (p[i + k] & 0xC0) == 0x80; };
      if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) return false;
        if (c == 0xE0 && p[i + 1] < 0xA0) return false;   // overlong
        if (c == 0xED && p[i + 1] >= 0xA0) return false;  // surrogate
        i += 3;
      } else if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !cont(1)) return false;
        i += 2;
      } else if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return false;
        if (c == 0xF0 && p[i + 1] < 0x90) return false;   // overlong
        if (c == 0xF4 && p[i + 1] >= 0x90) return false;  // above U+10FFFF
        i += 4;
      } else {
        return false;
      }
    } while (i < n && p[i] >= 0x80);
  }
  return true;
}

// What the reader needs to know of a whole text before it parses it, found in
// one pass: whether it is valid UTF-8, how many "<" it holds (to size the node
// table), and whether it holds "@" or "!" at all (without them, no CDATA
// section and no clash with a placeholder word is possible).
struct TextSurvey {
  bool validUtf8 = true;
  size_t lessThan = 0;
  bool hasAt = false;
  bool hasBang = false;
};

// The UTF-8 check works on masks as well: every lead byte asks for one, two
// or three continuation bytes right behind it, and the text is valid when the
// bytes asked for are exactly the continuation bytes. Lead bytes that need a
// look at the byte after them (E0, ED, and F0 to F4 with their range limits)
// and bytes that are never valid (C0, C1, F5 to FF) are rare in answers; a
// block holding one leaves the verdict to IsValidUtf8.
inline TextSurvey SurveyText(std::string_view s) {
  TextSurvey survey;
  // memchr is quicker at a single byte than anything added to the pass below.
  survey.hasAt = s.find('@') != std::string_view::npos;
  survey.hasBang = s.find('!') != std::string_view::npos;
#if defined(__SSE2__)
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t owed = 0;  // continuation bytes asked for by lead bytes of the previous block
  bool rare = false;
  const __m128i zero = _mm_setzero_si128();
  // Sixteen byte-wide counters of "<"; each block adds at most 4 to each, so
  // they are summed before 64 blocks have passed.
  __m128i counters = zero;
  int rounds = 0;
  auto addCounters = [&] {
    const __m128i sums = _mm_sad_epu8(counters, zero);
    survey.lessThan +=
        static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    counters = zero;
    rounds = 0;
  };
  // Bit k of every byte, as the sign bit of a shifted copy: shifting 16-bit
  // words left moves bit k of each byte to its bit 7 without mixing bytes'
  // top bits.
  auto bit6 = [](__m128i v) { return _mm_slli_epi16(v, 1); };
  auto bit5 = [](__m128i v) { return _mm_slli_epi16(v, 2); };
  for (size_t block = 0; block < n; block += 64) {
    const Block64 x(p + block, n - block);
    const __m128i lt = _mm_set1_epi8('<');
    counters = _mm_sub_epi8(counters, _mm_add_epi8(_mm_add_epi8(_mm_cmpeq_epi8(x.a, lt), _mm_cmpeq_epi8(x.b, lt)),
                                                   _mm_add_epi8(_mm_cmpeq_epi8(x.c, lt), _mm_cmpeq_epi8(x.d, lt))));
    if (++rounds == 63) addCounters();
    if (rare || !survey.validUtf8) continue;
    const uint64_t high = Block64::Bits(x.a, x.b, x.c, x.d);
    if (high == 0) {
      if (owed) survey.validUtf8 = false;
      owed = 0;
      continue;
    }
    // Among the high bytes: C0..FF have bit 6, E0..FF bits 6 and 5, F0..FF
    // bits 6, 5 and 4.
    const uint64_t from_c0 = high & Block64::Bits(bit6(x.a), bit6(x.b), bit6(x.c), bit6(x.d));
    const uint64_t from_e0 = from_c0 & Block64::Bits(bit5(x.a), bit5(x.b), bit5(x.c), bit5(x.d));
    // Lead bytes that need a closer look, and bytes that are never valid:
    // C0, C1, E0, ED and F0..FF.
    const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xFE)), c0v = _mm_set1_epi8('\xC0');
    const __m128i e0 = _mm_set1_epi8('\xE0'), ed = _mm_set1_epi8('\xED'), below_f0 = _mm_set1_epi8(-17);
    auto odd = [&](__m128i v) {
      const __m128i from_f0 = _mm_and_si128(_mm_cmpgt_epi8(v, below_f0), _mm_cmplt_epi8(v, zero));
      return _mm_or_si128(_mm_or_si128(from_f0, _mm_cmpeq_epi8(_mm_and_si128(v, c0), c0v)),
                          _mm_or_si128(_mm_cmpeq_epi8(v, e0), _mm_cmpeq_epi8(v, ed)));
    };
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(odd(x.a), odd(x.b)), _mm_or_si128(odd(x.c), odd(x.d))))) {
      rare = true;
      continue;
    }
    const uint64_t asked = owed | from_c0 << 1 | from_e0 << 2;
    if (asked != (high & ~from_c0)) survey.validUtf8 = false;
    owed = from_c0 >> 63 | from_e0 >> 62;
  }
  addCounters();
  if (rare)
    survey.validUtf8 = survey.validUtf8 && IsValidUtf8(s);
  else if (owed)
    survey.validUtf8 = false;  // a sequence cut off by the end
#else
  survey.validUtf8 = IsValidUtf8(s);
  survey.lessThan = CountByte(s, '<');
#endif
  return survey;
}

}  // namespace varnel::pathdoc::scan
