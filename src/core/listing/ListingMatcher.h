#pragma once
// The four listing layouts of the marketplace and Tmall shops, and how the
// items of one listing page become item rows.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/ItemRow.h"

namespace varnel::listing {

// The layout whose pattern set recognised a page, in the order they are tried.
enum class LayoutTag { Ordinary, Wangpu, ShopStreet, NewTmall };

// "普通", "旺铺", "店铺街", "新天猫".
std::string LayoutTagName(LayoutTag tag);

struct PageMatch {
  bool matched = false;  // some set had at least one item match
  LayoutTag tag = LayoutTag::Ordinary;
  std::vector<ports::ItemRow> rows;  // matches whose ID came out empty are left out
};

// Compiled pattern sets (Perl syntax, case-insensitive, "." matching line
// breaks). Compiling is the costly part, so one matcher serves every page.
class ListingMatcher {
 public:
  ListingMatcher();
  ~ListingMatcher();
  ListingMatcher(const ListingMatcher&) = delete;
  ListingMatcher& operator=(const ListingMatcher&) = delete;

  // Tries the sets in order on the page text (UTF-8); the first set with an
  // item match decides the rows. `taobaoItemHost` builds the item address of
  // the Taobao layouts. Never throws: a set whose search gives up (too much
  // backtracking) counts as not matching.
  PageMatch Match(std::string_view page, const std::string& taobaoItemHost) const;

  // The process-wide matcher.
  static const ListingMatcher& Shared();

 private:
  struct Set;
  std::vector<std::unique_ptr<Set>> m_sets;
};

// The literal pieces of a pattern made of literals and the lazy wildcards
// "(.*?)", ".*?" and "[\s\S]*?": a page that lacks any of them (letter case
// ignored) cannot match the pattern.
std::vector<std::string> LiteralPieces(std::string_view pattern);

}  // namespace varnel::listing
