#include "core/copy/CleaningScan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include "core/text/TextRoutines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel::copy {
namespace {

constexpr std::string_view kWebp = "_.webp";
constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";

// Steps 1 and 3-9: the needles that begin with "&", with what each becomes
// (a quote already doubled, as step 11 would double it).
struct Entity {
  std::string_view needle, replacement;
  std::array<char, 4> block{};  // the replacement, in a block written whole
};
constexpr Entity MakeEntity(std::string_view needle, std::string_view replacement) {
  Entity entity{needle, replacement, {}};
  for (size_t k = 0; k < replacement.size(); ++k) entity.block[k] = replacement[k];
  return entity;
}
constexpr std::array<Entity, 8> kEntities = {{
    MakeEntity("&quot;", "\"\""),
    MakeEntity("&lt;", "<"),
    MakeEntity("&gt;", ">"),
    MakeEntity("&amp;nbsp;", " "),
    MakeEntity("&amp;ldquo;", "“"),
    MakeEntity("&amp;rdquo;", "”"),
    MakeEntity("&amp;hellip;", "…"),
    MakeEntity("&amp;mdash;", "—"),
}};

// The bytes that need a look: those the first steps act on ("&", ",", line
// feed, quote) and those that may begin a needle of steps 12 and 13 ("_",
// "h"). Every other byte passes as it is.
constexpr std::array<bool, 256> SpecialBytes() {
  std::array<bool, 256> special{};
  for (const char c : std::string_view("&,\n\"_h")) special[static_cast<unsigned char>(c)] = true;
  return special;
}
constexpr std::array<bool, 256> kSpecial = SpecialBytes();

// The first byte at or after `i` that needs a look, or `n`: sixteen bytes
// compared at once where the processor can, since a description of
// megabytes is mostly plain text and markup.
size_t NextSpecial(const char* data, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n'),
                quote = _mm_set1_epi8('"'), low = _mm_set1_epi8('_'), h = _mm_set1_epi8('h');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, comma)), _mm_cmpeq_epi8(v, lf)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, low)), _mm_cmpeq_epi8(v, h)));
    if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !kSpecial[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

// An "h" or "_" at the start of `rest` that, with nothing held, plainly
// begins no needle of steps 12 and 13 and so goes out as it is (the cases
// DecidedTail decides as themselves).
bool PlainTailByte(std::string_view rest) {
  if (rest[0] == '_') return rest.size() >= 2 && rest[1] != '.' && rest[1] != '\n';
  if (rest[0] != 'h' || rest.size() < kHttps.size()) return false;
  for (size_t k = 1; k < kHttps.size(); ++k)
    if (rest[k] == '_' || rest[k] == '\n') return false;
  return !rest.starts_with(kHttps);
}

// The end of the run from `i` that goes out as it is, with nothing held.
size_t PlainRunEnd(std::string_view text, size_t i) {
  const size_t n = text.size();
  for (;;) {
    i = NextSpecial(text.data(), i, n);
    if (i == n || (text[i] != 'h' && text[i] != '_') || !PlainTailByte(text.substr(i))) return i;
    ++i;
  }
}

// The cleaned text as it is written: into the very buffer the text is read
// from, behind the reading, so that a description of megabytes needs no
// second buffer. Every step but a comma (three bytes) and a quote (two)
// writes no more than it reads, and the entities it mostly meets shrink; when
// what an event may write would reach the bytes not read yet, the unread rest
// moves towards the end to make room.
class Output {
 public:
  Output(std::string& buffer, size_t from, size_t size) : m_buffer(buffer), m_in(from), m_end(from + size) {
    m_buffer.resize(m_end);
  }

  // The text being cleaned, where it lies now (MakeRoom may move it).
  std::string_view Input() const { return std::string_view(m_buffer.data() + m_in, m_end - m_in); }

  // Room for `bytes` to be written before the text's byte `i` is read.
  void MakeRoom(size_t i, size_t bytes) {
    if (m_size + bytes <= m_in + i) return;
    const size_t rest = m_end - (m_in + i);
    const size_t gap = std::max(rest / 2, size_t{4096}) + bytes;
    m_buffer.resize(m_end + gap);
    char* const data = m_buffer.data();
    std::memmove(data + m_in + i + gap, data + m_in + i, rest);
    m_in += gap;
    m_end += gap;
  }

  // The text's bytes [i, i + n), which lie behind what is written. Short
  // runs (the text is dense with entities) go in blocks of sixteen, each read
  // before it is written, where the room behind the reading is wide enough
  // that no block reaches a byte not read yet.
  [[gnu::always_inline]] void PutRun(size_t i, size_t n) {
    char* const data = m_buffer.data();
    const size_t from = m_in + i;
    if (n <= 64 && m_size + 16 <= from && from + n + 16 <= m_end) {
      for (size_t k = 0; k < n; k += 16) {
        char block[16];
        std::memcpy(block, data + from + k, 16);
        std::memcpy(data + m_size + k, block, 16);
      }
    } else {
      std::memmove(data + m_size, data + from, n);
    }
    m_size += n;
  }

  // An entity's replacement, written as its whole block: MakeRoom made room
  // for the event that writes it.
  [[gnu::always_inline]] void PutBlock(const std::array<char, 4>& block, size_t n) {
    std::memcpy(m_buffer.data() + m_size, block.data(), block.size());
    m_size += n;
  }

  // `bytes` may be read text itself: the regions may overlap.
  [[gnu::always_inline]] void Put(const char* bytes, size_t n) {
    std::memmove(m_buffer.data() + m_size, bytes, n);
    m_size += n;
  }
  void Put(std::string_view piece) { Put(piece.data(), piece.size()); }
  void Put(char c) { Put(&c, 1); }

  void Finish() { m_buffer.resize(m_size); }

  // The buffer as it is now, for a loop that reads and writes it directly:
  // where the text's byte `i` lies, where the text ends, what is written.
  char* Data() { return m_buffer.data(); }
  size_t PlaceOf(size_t i) const { return m_in + i; }
  size_t TextEnd() const { return m_end; }
  size_t Written() const { return m_size; }
  void SetWritten(size_t size) { m_size = size; }

 private:
  std::string& m_buffer;
  size_t m_in;   // where the text begins in the buffer
  size_t m_end;  // where it ends
  size_t m_size = 0;
};

// Steps 12 and 13 over what the first steps give: "_.webp" removed, then
// "https://" made "http://" in what that leaves, each matching leftmost and
// without overlap as a replace-all does. A partly matched needle is held
// back until the next bytes decide it.
class TailSteps {
 public:
  explicit TailSteps(Output& out) : m_out(out) {}

  // Nothing held: a byte that begins no needle goes straight out.
  bool Idle() const { return m_webp == 0 && m_https == 0; }

  // A piece the first steps made: none of its bytes begins a needle, so
  // with nothing held it goes out as it is.
  void Emit(std::string_view piece) {
    if (Idle()) {
      m_out.Put(piece);
      return;
    }
    for (const char c : piece) Webp(c);
  }

  // Step 12: one byte in, what is not removed goes on to step 13.
  void Webp(char c) {
    if (c == kWebp[m_webp]) {
      if (++m_webp == kWebp.size()) m_webp = 0;  // a whole "_.webp": removed
      return;
    }
    for (size_t k = 0; k < m_webp; ++k) Https(kWebp[k]);
    m_webp = 0;
    if (c == kWebp[0])
      m_webp = 1;
    else
      Https(c);
  }

  void Finish() {
    for (size_t k = 0; k < m_webp; ++k) Https(kWebp[k]);
    m_webp = 0;
    m_out.Put(kHttps.substr(0, m_https));
    m_https = 0;
  }

 private:
  // Step 13: one byte in, the text out.
  void Https(char c) {
    if (c == kHttps[m_https]) {
      if (++m_https == kHttps.size()) {
        m_out.Put(kHttp);
        m_https = 0;
      }
      return;
    }
    m_out.Put(kHttps.substr(0, m_https));
    m_https = 0;
    if (c == kHttps[0])
      m_https = 1;
    else
      m_out.Put(c);
  }

  Output& m_out;
  size_t m_webp = 0;
  size_t m_https = 0;
};

// True when `rest` begins with `needle`, compared as a few whole words (the
// needles are short and known when this is compiled).
template <size_t N>
bool BeginsWith(std::string_view rest, const char (&needle)[N]) {
  return rest.size() >= N - 1 && std::memcmp(rest.data(), needle, N - 1) == 0;
}

// Steps 1 and 3-9 at an "&": the entity that begins `rest`, or null. The
// byte after "&" (and after "&amp;") names the one entity it can be.
[[gnu::always_inline]] inline const Entity* EntityAt(std::string_view rest) {
  if (rest.size() < 4) return nullptr;
  switch (rest[1]) {
    case 'q':
      return BeginsWith(rest, "&quot;") ? &kEntities[0] : nullptr;
    case 'l':
      return BeginsWith(rest, "&lt;") ? &kEntities[1] : nullptr;
    case 'g':
      return BeginsWith(rest, "&gt;") ? &kEntities[2] : nullptr;
    case 'a':
      break;
    default:
      return nullptr;
  }
  if (rest.size() < 6 || !BeginsWith(rest, "&amp;")) return nullptr;
  // "&amp;" and then the first letter of nbsp, ldquo, rdquo, hellip, mdash.
  switch (rest[5]) {
    case 'n':
      return BeginsWith(rest, "&amp;nbsp;") ? &kEntities[3] : nullptr;
    case 'l':
      return BeginsWith(rest, "&amp;ldquo;") ? &kEntities[4] : nullptr;
    case 'r':
      return BeginsWith(rest, "&amp;rdquo;") ? &kEntities[5] : nullptr;
    case 'h':
      return BeginsWith(rest, "&amp;hellip;") ? &kEntities[6] : nullptr;
    case 'm':
      return BeginsWith(rest, "&amp;mdash;") ? &kEntities[7] : nullptr;
    default:
      return nullptr;
  }
}

// How many bytes of `rest` (which begins with "_" or "h", nothing held) can
// be decided by the bytes in view, without the automata, with what they
// become; 0 when the automata must decide. An "h" whose next seven bytes hold
// no "_" (which a removed "_.webp" could hide) and no line feed (which step
// 10 removes) begins "https://" or nothing; a "_" before anything but "." or
// a line feed begins no "_.webp". Both are common in descriptions.
size_t DecidedTail(std::string_view rest, Output& out) {
  if (rest[0] == 'h') {
    if (rest.size() < kHttps.size()) return 0;
    for (size_t k = 1; k < kHttps.size(); ++k)
      if (rest[k] == '_' || rest[k] == '\n') return 0;
    if (rest.starts_with(kHttps)) {
      out.Put(kHttp);
      return kHttps.size();
    }
    out.Put('h');
    return 1;
  }
  if (rest.size() >= 2 && rest[1] != '.' && rest[1] != '\n') {
    out.Put('_');
    return 1;
  }
  return 0;
}

// One event of the first steps at the start of `rest` (at least 17 bytes),
// with nothing held: what it becomes is written to `to`, and it gives the
// bytes it took, or 0 for an event the automata must decide (a "_" before
// "." or a line feed, an "h" whose next seven bytes hold one).
[[gnu::always_inline]] inline size_t IdleEvent(std::string_view rest, char* to, size_t& made) {
  switch (rest[0]) {
    case '&':
      if (const Entity* found = EntityAt(rest)) {
        std::memcpy(to, found->block.data(), found->block.size());
        made = found->replacement.size();
        return found->needle.size();
      }
      to[0] = '&';
      made = 1;
      return 1;
    case ',':
      std::memcpy(to, "，", 3);
      made = 3;
      return 1;
    case '\n':
      made = 0;
      return 1;
    case '"':
      to[0] = to[1] = '"';
      made = 2;
      return 1;
    case '_':
      if (rest[1] == '.' || rest[1] == '\n') return 0;
      to[0] = '_';
      made = 1;
      return 1;
    default:  // "h": "https://" only where "t", "_" or a line feed follows
      if (rest[1] == 't' || rest[1] == '_' || rest[1] == '\n') {
        for (size_t k = 1; k < kHttps.size(); ++k)
          if (rest[k] == '_' || rest[k] == '\n') return 0;
        if (rest.starts_with(kHttps)) {
          std::memcpy(to, kHttp.data(), kHttp.size());
          made = kHttp.size();
          return kHttps.size();
        }
      }
      to[0] = 'h';
      made = 1;
      return 1;
  }
}

// The text from `i` with nothing held, in one tight loop: sixteen bytes are
// read and written whole, and each event among them is handled where it
// stands. Descriptions are dense with entities, quotes and commas; this
// spares each of them the general path's calls and checks. Stops at an event
// the automata must decide, where fewer than 32 bytes of text are left, or
// where the writing comes within 32 bytes of the reading (the general path
// then makes room); gives the text's offset where it stopped.
size_t CleanIdleStretch(Output& out, size_t i) {
#if defined(__SSE2__)
  char* const data = out.Data();
  const size_t end = out.TextEnd();
  size_t r = out.PlaceOf(i), w = out.Written();
  // A quote (0x22) and "&" (0x26) differ in bit 2 alone: with that bit set
  // both are 0x26, one comparison for the two.
  const __m128i bit2 = _mm_set1_epi8(0x04), quoteOrAmp = _mm_set1_epi8('&'), comma = _mm_set1_epi8(','),
                lf = _mm_set1_epi8('\n'), low = _mm_set1_epi8('_'), h = _mm_set1_epi8('h');
  while (r + 32 <= end && w + 32 <= r) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + r));
    // Written before it is known how much of it counts: the writing is far
    // enough behind the reading to take all sixteen.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + w), v);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bit2), quoteOrAmp), _mm_cmpeq_epi8(v, comma)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, low)), _mm_cmpeq_epi8(v, h)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask == 0) {
      r += 16;
      w += 16;
      continue;
    }
    const size_t k = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    r += k;
    w += k;
    size_t made = 0;
    const size_t taken = IdleEvent(std::string_view(data + r, end - r), data + w, made);
    if (taken == 0) break;
    r += taken;
    w += made;
  }
  out.SetWritten(w);
  return r - out.PlaceOf(0);
#else
  (void)out;
  return i;
#endif
}

}  // namespace

void RunCleaningStepsInPlace(std::string& buffer, size_t from, size_t size) {
  Output out(buffer, from, size);
  TailSteps tail(out);
  // What one event below writes at most: a comma or an entity's replacement
  // together with the bytes the automata held back, or what Finish lets go.
  constexpr size_t kEventBytes = 32;
  std::string_view details = out.Input();
  const size_t n = size;
  size_t i = 0;
  while (i < n) {
    if (tail.Idle()) {
      i = CleanIdleStretch(out, i);
      const size_t run = PlainRunEnd(details, i);
      out.PutRun(i, run - i);
      i = run;
      if (i == n) break;
    }
    out.MakeRoom(i, kEventBytes);
    details = out.Input();
    const char c = details[i];
    switch (c) {
      case ',':
        tail.Emit("，");
        ++i;
        break;
      case '\n':
        ++i;
        break;
      case '"':
        tail.Emit("\"\"");
        ++i;
        break;
      case '&':
        if (const Entity* found = EntityAt(details.substr(i))) {
          if (tail.Idle())
            out.PutBlock(found->block, found->replacement.size());
          else
            tail.Emit(found->replacement);
          i += found->needle.size();
        } else {
          tail.Emit("&");
          ++i;
        }
        break;
      default: {
        const size_t decided = tail.Idle() ? DecidedTail(details.substr(i), out) : 0;
        if (decided == 0) tail.Webp(details[i++]);
        i += decided;
      }
    }
  }
  out.MakeRoom(n, kEventBytes);
  tail.Finish();
  out.Finish();
}

std::string RunCleaningSteps(std::string_view details) {
  // Doubled quotes make the text grow; a little room before it saves moving
  // it while it is cleaned.
  const size_t room = details.size() / 16 + 64;
  std::string buffer;
  buffer.reserve(room + details.size());
  buffer.resize(room);
  buffer.append(details);
  RunCleaningStepsInPlace(buffer, room, details.size());
  return buffer;
}

}  // namespace varnel::copy
