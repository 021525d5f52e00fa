#include "core/copy/CleaningScan.h"

#include <algorithm>
#include <array>

#include "core/text/TextRoutines.h"

namespace varnel::copy {
namespace {

constexpr std::string_view kWebp = "_.webp";
constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";

// Steps 1 and 3-9: the needles that begin with "&", with what each becomes
// (a quote already doubled, as step 11 would double it).
struct Entity {
  std::string_view needle, replacement;
};
constexpr std::array<Entity, 8> kEntities = {{
    {"&quot;", "\"\""},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&amp;nbsp;", " "},
    {"&amp;ldquo;", "“"},
    {"&amp;rdquo;", "”"},
    {"&amp;hellip;", "…"},
    {"&amp;mdash;", "—"},
}};

// Bytes the first steps act on; every other byte passes as it is.
constexpr std::string_view kFirstStepBytes = "&,\n\"";

// Steps 12 and 13 over a stream of pieces: "_.webp" removed, then "https://"
// made "http://" in what that leaves. A partly matched needle is held back
// until the next bytes decide it.
class TailSteps {
 public:
  explicit TailSteps(std::string& out) : m_out(out) {}

  void Feed(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size()) {
      if (m_webp == 0 && m_https == 0) {
        // Nothing held: bytes that start neither needle go out in one run.
        const size_t run = std::min(text::FindAnyByte(piece, "_h", i), piece.size());
        m_out.append(piece.substr(i, run - i));
        i = run;
        if (i == piece.size()) break;
        // Decided by the bytes in view, without the automata: an "h" whose
        // next seven bytes hold no "_" (which a removed "_.webp" could hide)
        // begins "https://" or nothing; a "_" before anything but "." begins
        // no "_.webp". Both are common in descriptions.
        const std::string_view rest = piece.substr(i);
        if (rest[0] == 'h' && rest.size() >= kHttps.size() &&
            rest.substr(1, kHttps.size() - 1).find('_') == std::string_view::npos) {
          const bool https = rest.starts_with(kHttps);
          m_out.append(https ? kHttp : std::string_view("h"));
          i += https ? kHttps.size() : 1;
          continue;
        }
        if (rest[0] == '_' && rest.size() >= 2 && rest[1] != '.') {
          m_out.push_back('_');
          ++i;
          continue;
        }
      }
      Webp(piece[i++]);
    }
  }

  void Finish() {
    for (size_t k = 0; k < m_webp; ++k) Https(kWebp[k]);
    m_webp = 0;
    m_out.append(kHttps.substr(0, m_https));
    m_https = 0;
  }

 private:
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

  // Step 13: one byte in, the text out.
  void Https(char c) {
    if (c == kHttps[m_https]) {
      if (++m_https == kHttps.size()) {
        m_out.append(kHttp);
        m_https = 0;
      }
      return;
    }
    m_out.append(kHttps.substr(0, m_https));
    m_https = 0;
    if (c == kHttps[0])
      m_https = 1;
    else
      m_out.push_back(c);
  }

  std::string& m_out;
  size_t m_webp = 0;
  size_t m_https = 0;
};

}  // namespace

std::string RunCleaningSteps(std::string_view details) {
  std::string out;
  // Doubled quotes make the text grow; a little room saves a reallocation.
  out.reserve(details.size() + details.size() / 16);
  TailSteps tail(out);
  size_t i = 0;
  const size_t n = details.size();
  while (i < n) {
    const size_t run = std::min(text::FindAnyByte(details, kFirstStepBytes, i), n);
    if (run > i) tail.Feed(details.substr(i, run - i));
    i = run;
    if (i == n) break;
    switch (details[i]) {
      case ',':
        tail.Feed("，");
        ++i;
        break;
      case '\n':
        ++i;
        break;
      case '"':
        tail.Feed("\"\"");
        ++i;
        break;
      default: {  // '&'
        const std::string_view rest = details.substr(i);
        const Entity* found = nullptr;
        // Every entity's second byte is one of these: most "&" are settled here.
        const char second = rest.size() > 1 ? rest[1] : '\0';
        if (second == 'q' || second == 'l' || second == 'g' || second == 'a')
          for (const Entity& entity : kEntities)
            if (rest.starts_with(entity.needle)) {
              found = &entity;
              break;
            }
        if (found) {
          tail.Feed(found->replacement);
          i += found->needle.size();
        } else {
          tail.Feed("&");
          ++i;
        }
      }
    }
  }
  tail.Finish();
  return out;
}

}  // namespace varnel::copy
