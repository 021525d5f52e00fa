#include "core/listing/ListingMatcher.h"

#include "core/pathdoc/PageSearch.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {

namespace {

// The item and price patterns of each layout, in the order they are tried.
// "\r\n" are the literal CR LF that sits between the title block and the
// attributes block.
struct LayoutPatterns {
  LayoutTag tag;
  const char* itemPattern;
  const char* pricePattern;
};

const LayoutPatterns kLayoutPatterns[] = {
    {LayoutTag::Ordinary, "<DIV class=title .*? href=\"(.*?)\" target=_blank>(.*?)</A>.*?\r\n<DIV class=attributes",
     ">￥</span> <em>(.*?)</em>"},
    {LayoutTag::Wangpu, "class=title [\\s\\S]*? href=\"(.*?)\" target=_blank>(.*?)</A>.*?\r\n<DIV class=attributes>",
     ">￥</span> <em>(.*?)</em>"},
    {LayoutTag::ShopStreet, "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?) 元</strong>"},
    {LayoutTag::NewTmall, "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     ">￥</span> <em>(.*?)</em>"},
};

using Groups = std::vector<std::string>;  // group 1 at index 0

// A compiled pattern with the literal pieces every match must hold in order.
struct GuardedPattern {
  pathdoc::PageSearch search;
  std::vector<std::string> lowerPieces;

  explicit GuardedPattern(const char* pattern) : search(pattern) {
    for (const std::string& piece : LiteralPieces(pattern)) lowerPieces.push_back(text::AsciiLower(piece));
  }

  // False when the page from `from` on (lower-cased) cannot hold a match.
  // These patterns are literals joined by lazy wildcards that match anything,
  // so the pieces in order are also enough for a match, and a search that
  // starts only where this holds never backtracks beyond one pass.
  bool MayMatch(std::string_view lowerPage, size_t from) const {
    for (const std::string& piece : lowerPieces) {
      size_t at = lowerPage.find(piece, from);
      if (at == std::string_view::npos) return false;
      from = at + piece.size();
    }
    return true;
  }

  // Every non-overlapping match, left to right. False when the search gave up;
  // `out` is then empty.
  bool FindAll(std::string_view page, std::string_view lowerPage, std::vector<Groups>& out) const {
    out.clear();
    size_t from = 0;
    pathdoc::SearchMatch match;
    while (from < page.size() && MayMatch(lowerPage, from)) {
      const pathdoc::SearchOutcome outcome = search.Search(page, from, match);
      if (outcome == pathdoc::SearchOutcome::GaveUp) {
        out.clear();
        return false;
      }
      if (outcome == pathdoc::SearchOutcome::NotFound) break;
      out.push_back(std::move(match.groups));
      from = match.end > from ? match.end : from + 1;
    }
    return true;
  }
};

std::string Group(const Groups& groups, size_t number) {
  return number >= 1 && number <= groups.size() ? groups[number - 1] : std::string();
}

// Name, ID and item address of one item match by the layout's row rule.
ports::ItemRow RowOf(LayoutTag tag, const Groups& item, const std::string& taobaoPrefix) {
  ports::ItemRow row;
  switch (tag) {
    case LayoutTag::Ordinary:
    case LayoutTag::Wangpu:
      row.name = Group(item, 2);
      row.offerId = text::TextBetween(Group(item, 1), "offer/", ".html");
      row.address = Group(item, 1);
      break;
    case LayoutTag::ShopStreet:
      row.name = Group(item, 1);
      row.offerId = Group(item, 2);
      row.address = taobaoPrefix + row.offerId;
      break;
    case LayoutTag::NewTmall:
      row.name = Group(item, 2);
      row.offerId = text::TextBetween(Group(item, 1), "", "&");
      row.address = taobaoPrefix + row.offerId;
      break;
  }
  return row;
}

}  // namespace

struct ListingMatcher::Set {
  LayoutTag tag;
  GuardedPattern items;
  GuardedPattern prices;
  explicit Set(const LayoutPatterns& patterns)
      : tag(patterns.tag), items(patterns.itemPattern), prices(patterns.pricePattern) {}
};

std::string LayoutTagName(LayoutTag tag) {
  switch (tag) {
    case LayoutTag::Ordinary:
      return "普通";
    case LayoutTag::Wangpu:
      return "旺铺";
    case LayoutTag::ShopStreet:
      return "店铺街";
    case LayoutTag::NewTmall:
      return "新天猫";
  }
  return {};
}

std::vector<std::string> LiteralPieces(std::string_view pattern) {
  static constexpr std::string_view kWildcards[] = {"(.*?)", "[\\s\\S]*?", ".*?"};
  std::vector<std::string> pieces;
  std::string piece;
  size_t i = 0;
  while (i < pattern.size()) {
    bool wildcard = false;
    for (std::string_view w : kWildcards) {
      if (pattern.substr(i, w.size()) == w) {
        if (!piece.empty()) pieces.push_back(piece);
        piece.clear();
        i += w.size();
        wildcard = true;
        break;
      }
    }
    if (!wildcard) piece += pattern[i++];
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

ListingMatcher::ListingMatcher() {
  for (const LayoutPatterns& patterns : kLayoutPatterns) m_sets.push_back(std::make_unique<Set>(patterns));
}

ListingMatcher::~ListingMatcher() = default;

const ListingMatcher& ListingMatcher::Shared() {
  static const ListingMatcher matcher;
  return matcher;
}

PageMatch ListingMatcher::Match(std::string_view page, const std::string& taobaoItemHost) const {
  PageMatch result;
  const std::string lowerPage = text::AsciiLower(page);
  const std::string taobaoPrefix = "http://" + taobaoItemHost + "/item.htm?id=";
  std::vector<Groups> items;
  for (const auto& set : m_sets) {
    set->items.FindAll(page, lowerPage, items);
    if (items.empty()) continue;
    // A price search that gives up leaves the items without prices.
    std::vector<Groups> prices;
    set->prices.FindAll(page, lowerPage, prices);
    result.matched = true;
    result.tag = set->tag;
    for (size_t j = 0; j < items.size(); ++j) {
      ports::ItemRow row = RowOf(set->tag, items[j], taobaoPrefix);
      if (row.offerId.empty()) continue;
      // Prices pair with items by position only.
      if (j < prices.size()) row.price = Group(prices[j], 1);
      result.rows.push_back(std::move(row));
    }
    break;
  }
  return result;
}

}  // namespace varnel::listing
