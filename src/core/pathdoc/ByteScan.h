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

// ForEachPiece for the "<" of markup: the same pieces, found in one walk that
// keeps the block compare in registers and steps over double quotes inside a
// block instead of starting a new search at each.
template <typename Fn>
inline bool ForEachTagPiece(std::string_view data, bool quoteAware, Fn&& fn) {
#if defined(__SSE2__)
  const char* p = data.data();
  const size_t n = data.size();
  const __m128i lt = _mm_set1_epi8('<'), quote = _mm_set1_epi8(quoteAware ? '"' : '<');
  bool inQuotes = false;
  size_t pos = 0, i = 0;
  for (;;) {
    size_t end = n;
    for (bool found = false; !found && i < n;) {
      if (i + 16 <= n) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lt), _mm_cmpeq_epi8(chunk, quote))));
        for (; mask; mask &= mask - 1) {
          size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
          if (p[at] == '"') {
            inQuotes = !inQuotes;
          } else if (!inQuotes) {
            end = at;
            found = true;
            break;
          }
        }
        if (!found) i += 16;
      } else {
        for (; i < n; ++i) {
          if (p[i] == '"' && quoteAware) {
            inQuotes = !inQuotes;
          } else if (p[i] == '<' && !inQuotes) {
            end = i;
            found = true;
            break;
          }
        }
      }
    }
    if (!fn(data.substr(pos, end - pos))) return false;
    if (end >= n) return true;
    pos = i = end + 1;
  }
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

}  // namespace varnel::pathdoc::scan
