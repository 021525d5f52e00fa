#pragma once
// The shape of UTF-8 sequences, shared by the checks and the conversions of
// this folder: what a lead byte announces, whether a sequence is valid, where
// a run of ASCII ends.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace varnel::text::utf8 {

// The bytes a sequence with this lead byte takes (1 for a byte that leads
// none).
inline size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Length of the valid UTF-8 sequence at `i`; 0 when the byte there starts none
// (overlong forms, surrogates and values past U+10FFFF are not valid).
inline size_t ValidSequenceAt(std::string_view bytes, size_t i) {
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

// What a bad byte becomes in UTF-8: U+FFFD.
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

// The end of the run of ASCII bytes that begins at `i`, eight bytes at a time
// where it can: most of a page or description is markup.
inline size_t AsciiRunEnd(std::string_view bytes, size_t i) {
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

}  // namespace varnel::text::utf8
