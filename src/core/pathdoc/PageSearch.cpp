/*
 * Wraps one Boost.Regex held through a pointer to Compiled, which stays null when the pattern does
 * not compile; that null is what IsValid reports and what makes Search find nothing and ReplaceAll
 * hand back the text as given. Search and ReplaceAll catch what Boost throws and turn it into
 * GaveUp or nullopt.
 */
#include "core/pathdoc/PageSearch.h"

#include <boost/regex.hpp>

namespace varnel::pathdoc {

struct PageSearch::Compiled {
  boost::regex regex;
};

PageSearch::PageSearch(std::string_view pattern) {
  try {
    auto compiled = std::make_unique<Compiled>();
    compiled->regex.assign(pattern.data(), pattern.data() + pattern.size(),
                           boost::regex::perl | boost::regex::icase | boost::regex::mod_s);
    m_compiled = std::move(compiled);
  } catch (const std::exception&) {
    // Left without a pattern: every search finds nothing.
  }
}

PageSearch::~PageSearch() = default;
PageSearch::PageSearch(PageSearch&&) noexcept = default;
PageSearch& PageSearch::operator=(PageSearch&&) noexcept = default;

bool PageSearch::IsValid() const { return m_compiled != nullptr; }

SearchOutcome PageSearch::Search(std::string_view text, size_t from, SearchMatch& match) const {
  // Reset first, so a NotFound or GaveUp result leaves no groups and an end of 0 rather than the
  // previous match.
  match = SearchMatch{};
  if (!m_compiled || from > text.size()) return SearchOutcome::NotFound;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  try {
    boost::cmatch found;
    auto flags = boost::match_default;
    // Tells Boost the byte before begin + from belongs to the text, so \b and look-behind can see
    // it; without the flag, offset `from` would count as the start of the input.
    if (from > 0) flags |= boost::match_prev_avail;
    if (!boost::regex_search(begin + from, end, found, m_compiled->regex, flags)) return SearchOutcome::NotFound;
    // Group 0 is the whole match and is skipped; an unmatched group's str() is "".
    for (size_t g = 1; g < found.size(); ++g) match.groups.push_back(found[g].str());
    // Measured from the start of the whole text, not from `from`: "abc" in "xxabc" searched from 2
    // gives end 5.
    match.end = static_cast<size_t>(found[0].second - begin);
    return SearchOutcome::Found;
  } catch (const std::exception&) {
    match = SearchMatch{};
    return SearchOutcome::GaveUp;
  }
}

std::optional<std::string> PageSearch::ReplaceAll(std::string_view text, std::string_view replacement) const {
  if (!m_compiled) return std::string(text);
  try {
    std::string out;
    boost::regex_replace(std::back_inserter(out), text.begin(), text.end(), m_compiled->regex, std::string(replacement),
                         boost::match_default | boost::regex_constants::format_literal);
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace varnel::pathdoc
