#include "core/pathdoc/RegexMatcher.h"

#include <boost/regex/icu.hpp>

#include <algorithm>

#include "core/text/Gbk.h"
#include "core/text/TextRoutines.h"

namespace varnel::pathdoc {

struct RegexMatcher::Compiled {
  std::string pattern;  // as given to Create
  boost::u32regex regex;
  bool global = true;
  bool ignoreCase = true;
};

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "\uXXXX" (one code point, as the scripting engines write it) becomes the
// Perl form "\x{XXXX}". A "\u" without four hexadecimal digits after it is the
// letter "u" there, not Perl's upper-case class. An escaped backslash ("\\u")
// stays as it is.
std::string TranslatePattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 8);
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '\\' || i + 1 >= pattern.size()) {
      out.push_back(c);
      continue;
    }
    if (pattern[i + 1] == 'u' && i + 5 < pattern.size() && IsHex(pattern[i + 2]) && IsHex(pattern[i + 3]) &&
        IsHex(pattern[i + 4]) && IsHex(pattern[i + 5])) {
      out += "\\x{";
      out.append(pattern.substr(i + 2, 4));
      out += '}';
      i += 5;
    } else if (pattern[i + 1] == 'u') {
      out.push_back('u');
      ++i;
    } else {
      out.push_back(c);
      out.push_back(pattern[i + 1]);
      ++i;
    }
  }
  return out;
}

template <typename Iter>
std::string Utf8Of(const Iter& first, const Iter& second) {
  return std::string(first.base(), second.base());
}

// Appends the replacement text for one match `m` of `subject`. Only the "$"
// forms of the scripting engines are read: "$$", "$&", "$`", "$'", and "$n" or
// "$nn" for a group the pattern has (two digits when they name one, else
// one). Everything else, a backslash or a "$" that names nothing included, is
// copied as it stands.
template <typename Match>
void AppendReplacement(std::string& out, std::string_view replacement, const Match& m, const std::string& subject) {
  const size_t groups = m.size() - 1;
  auto group = [&](size_t g) {
    if (m[g].matched) out.append(m[g].first.base(), m[g].second.base());
  };
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      out.push_back(c);
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out.push_back('$');
      ++i;
    } else if (next == '&') {
      group(0);
      ++i;
    } else if (next == '`') {
      out.append(subject.data(), m[0].first.base());
      ++i;
    } else if (next == '\'') {
      out.append(m[0].second.base(), subject.data() + subject.size());
      ++i;
    } else if (next >= '0' && next <= '9') {
      const size_t one = static_cast<size_t>(next - '0');
      const bool hasSecond = i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9';
      const size_t two = hasSecond ? one * 10 + static_cast<size_t>(replacement[i + 2] - '0') : 0;
      if (hasSecond && two >= 1 && two <= groups) {
        group(two);
        i += 2;
      } else if (one >= 1 && one <= groups) {
        group(one);
        ++i;
      } else {
        out.push_back(c);
      }
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

void RegexMatcher::Destroy() {
  m_regex.reset();
  m_matches.clear();
  m_matchCount = 0;
}

bool RegexMatcher::Create(std::string_view pattern, bool ignoreCase, bool multiline, bool global) {
  Destroy();
  namespace rc = boost::regex_constants;
  rc::syntax_option_type flags = rc::perl | rc::no_mod_s;
  if (ignoreCase) flags |= rc::icase;
  if (!multiline) flags |= rc::no_mod_m;
  try {
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    compiled->regex = boost::make_u32regex(TranslatePattern(text::SanitizeUtf8(pattern)), flags);
    compiled->global = global;
    compiled->ignoreCase = ignoreCase;
    m_regex = std::move(compiled);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string RegexMatcher::GetPattern() const { return m_regex ? m_regex->pattern : std::string(); }

std::string RegexMatcher::Replace(std::string_view text, std::string_view replacement) const {
  if (!m_regex) return std::string(text);
  const std::string subject = text::SanitizeUtf8(text);
  const std::string format = text::SanitizeUtf8(replacement);
  try {
    std::string out;
    const char* last = subject.data();
    auto it = boost::make_u32regex_iterator(subject, m_regex->regex);
    for (decltype(it) end; it != end; ++it) {
      const auto& m = *it;
      out.append(last, m[0].first.base());
      AppendReplacement(out, format, m, subject);
      last = m[0].second.base();
      if (!m_regex->global) break;
    }
    out.append(last, subject.data() + subject.size());
    return out;
  } catch (const std::exception&) {
    return std::string(text);
  }
}

int RegexMatcher::Execute(std::string_view text) { return Run(text, {}, false); }

int RegexMatcher::ExecuteWhereBegins(std::string_view text, std::string_view lead, bool validUtf8) {
  return Run(text, lead, validUtf8);
}

int RegexMatcher::Run(std::string_view text, std::string_view lead, bool validUtf8) {
  m_matches.clear();
  m_matchCount = 0;
  if (!m_regex) return 0;
  // Valid text is matched where it lies; only text with bad bytes is
  // repaired into a copy first.
  std::string repaired;
  std::string_view subject = text;
  if (!validUtf8 && !text::IsValidUtf8(text)) {
    repaired = text::SanitizeUtf8(text);
    subject = repaired;
  }
  const char* const begin = subject.data();
  const char* const end = begin + subject.size();
  std::vector<Match> found;
  auto keep = [&found](const boost::match_results<const char*>& m) {
    Match match;
    match.value.assign(m[0].first, m[0].second);
    for (size_t g = 1; g < m.size(); ++g)
      match.groups.push_back(m[g].matched ? std::string(m[g].first, m[g].second) : std::string());
    found.push_back(std::move(match));
  };
  try {
    if (lead.empty()) {
      boost::u32regex_iterator<const char*> it(begin, end, m_regex->regex);
      for (decltype(it) last; it != last; ++it) {
        keep(*it);
        if (!m_regex->global) break;
      }
    } else {
      // Every match begins with `lead`: the matcher is started only there,
      // anchored, and the next search goes on behind the match as an
      // iterator's would.
      for (size_t at = 0; at < subject.size();) {
        at = m_regex->ignoreCase ? text::FindNoCase(subject, lead, at) : subject.find(lead, at);
        if (at == std::string_view::npos) break;
        boost::match_results<const char*> m;
        boost::match_flag_type flags = boost::match_continuous;
        if (at > 0) flags |= boost::match_prev_avail;
        if (!boost::u32regex_search(begin + at, end, m, m_regex->regex, flags, begin)) {
          ++at;
          continue;
        }
        keep(m);
        if (!m_regex->global) break;
        at = std::max(static_cast<size_t>(m[0].second - begin), at + 1);
      }
    }
  } catch (const std::exception&) {
    // Too much backtracking: the run finds nothing rather than a partial list.
    return 0;
  }
  m_matches = std::move(found);
  m_matchCount = static_cast<int>(m_matches.size());
  return m_matchCount;
}

int RegexMatcher::MatchCount() const { return m_matchCount; }

std::string RegexMatcher::MatchText(int i) const {
  if (i < 1 || i > m_matchCount) return std::string();
  return m_matches[i - 1].value;
}

std::string RegexMatcher::SubMatchText(int i, int j) const {
  if (i < 1 || i > m_matchCount) return std::string();
  const auto& groups = m_matches[i - 1].groups;
  if (j < 1 || j > static_cast<int>(groups.size())) return std::string();
  return groups[j - 1];
}

int RegexMatcher::SubMatchCount() const { return m_matchCount == 0 ? 0 : static_cast<int>(m_matches[0].groups.size()); }

}  // namespace varnel::pathdoc
