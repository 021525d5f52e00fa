#pragma once
// A regular expression for searching whole pages and descriptions: Perl
// syntax, letters in either case, "." matching line breaks too (page markup
// runs over many lines). Works on bytes, so literal GBK or UTF-8 text in a
// pattern matches itself.
//
// A search never throws to its caller: a pattern that does not compile finds
// nothing, and a search that gives up (Boost.Regex stops when backtracking
// grows too large on a pathological page) says so in its result.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::pathdoc {

// One match: its groups (group 1 at index 0; "" when unmatched) and the
// offset just past it in the searched text.
struct SearchMatch {
  std::vector<std::string> groups;
  size_t end = 0;
};

enum class SearchOutcome { Found, NotFound, GaveUp };

class PageSearch {
 public:
  explicit PageSearch(std::string_view pattern);
  ~PageSearch();
  PageSearch(PageSearch&&) noexcept;
  PageSearch& operator=(PageSearch&&) noexcept;

  // False when the pattern did not compile.
  bool IsValid() const;
  // The first match that starts at `from` or later; the text before `from`
  // still counts for look-behind and word boundaries.
  SearchOutcome Search(std::string_view text, size_t from, SearchMatch& match) const;
  // `text` with every match replaced by `replacement`, taken literally ("$"
  // and "\" are not special); nullopt when the search gave up. Without a
  // valid pattern, `text` unchanged.
  std::optional<std::string> ReplaceAll(std::string_view text, std::string_view replacement) const;

 private:
  struct Compiled;
  std::unique_ptr<const Compiled> m_compiled;
};

}  // namespace varnel::pathdoc
