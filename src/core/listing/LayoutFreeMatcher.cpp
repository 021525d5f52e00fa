#include "core/listing/LayoutFreeMatcher.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/listing/EmbeddedOffers.h"
#include "core/listing/PageMarkup.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr size_t kNone = std::string::npos;

// The first `needle` in text[from, to); kNone when there is none.
size_t FindWithin(const std::string& text, std::string_view needle, size_t from, size_t to) {
  const size_t at = std::string_view(text).substr(0, std::min(to, text.size())).find(needle, from);
  return at == std::string_view::npos ? kNone : at;
}

// A link to an item page, in an attribute of the tag that starts at `tagStart`.
struct OfferLink {
  size_t position;
  size_t tagStart;
  std::string id;
};

std::vector<OfferLink> FindOfferLinks(const std::string& markup, const std::string& lowerMarkup,
                                      const std::string& host) {
  std::vector<OfferLink> links;
  const std::string needle = "//" + text::AsciiLower(host) + "/offer/";
  for (size_t at = lowerMarkup.find(needle); at != kNone; at = lowerMarkup.find(needle, at + 1)) {
    size_t i = at + needle.size();
    const size_t idStart = i;
    while (i < lowerMarkup.size() && IsDigit(lowerMarkup[i])) ++i;
    if (i == idStart || i - idStart > 20 || lowerMarkup.compare(i, 5, ".html") != 0) continue;
    // Only a link of a tag counts, not an address written out as text.
    const size_t tagStart = markup.rfind('<', at);
    if (tagStart == kNone || markup.find('>', tagStart) < at) continue;
    links.push_back({at, tagStart, markup.substr(idStart, i - idStart)});
  }
  return links;
}

bool IsAnchor(const std::string& lowerMarkup, size_t tagStart) {
  if (lowerMarkup.compare(tagStart, 2, "<a") != 0 || tagStart + 2 >= lowerMarkup.size()) return false;
  const char next = lowerMarkup[tagStart + 2];
  return next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

// The text of the element that starts at `tagStart`, up to its closing tag.
std::string ElementText(const std::string& markup, const std::string& lowerMarkup, size_t tagStart, size_t limit) {
  const size_t openEnd = FindWithin(markup, ">", tagStart, limit);
  if (openEnd == kNone) return {};
  size_t nameEnd = tagStart + 1;
  while (nameEnd < openEnd && markup[nameEnd] != ' ' && markup[nameEnd] != '\t' && markup[nameEnd] != '\r' &&
         markup[nameEnd] != '\n' && markup[nameEnd] != '/')
    ++nameEnd;
  const std::string close = "</" + lowerMarkup.substr(tagStart + 1, nameEnd - tagStart - 1);
  size_t end = FindWithin(lowerMarkup, close, openEnd, limit);
  if (end == kNone) end = limit;
  return CollapsedText(std::string_view(markup).substr(openEnd + 1, end - openEnd - 1));
}

// The title a card gives the offer of its first link: that link's title, else
// the title of the card's first element whose class names a title or a
// subject, else the text of an anchor of the card that links to that offer.
std::string CardTitle(const std::string& markup, const std::string& lowerMarkup, const OfferLink& link, size_t cardEnd,
                      const std::vector<OfferLink>& links) {
  std::string title = TrimBlanks(TagAttribute(markup, link.tagStart, "title"));
  if (!title.empty()) return title;
  for (size_t at = FindWithin(lowerMarkup, " class=", link.tagStart, cardEnd); at != kNone;
       at = FindWithin(lowerMarkup, " class=", at + 1, cardEnd)) {
    const size_t tagStart = markup.rfind('<', at);
    if (tagStart == kNone || markup.find('>', tagStart) < at) continue;
    const std::string classes = text::AsciiLower(TagAttribute(markup, tagStart, "class"));
    if (classes.find("title") == kNone && classes.find("subject") == kNone) continue;
    title = TrimBlanks(TagAttribute(markup, tagStart, "title"));
    if (title.empty()) title = ElementText(markup, lowerMarkup, tagStart, cardEnd);
    if (!title.empty()) return title;
  }
  for (const OfferLink& other : links) {
    if (other.position < link.position || other.position >= cardEnd || other.id != link.id) continue;
    if (!IsAnchor(lowerMarkup, other.tagStart)) continue;
    title = ElementText(markup, lowerMarkup, other.tagStart, cardEnd);
    if (!title.empty()) return title;
  }
  return {};
}

// Where the markup shows each whole attribute value and each whole text
// between two tags first, so that an offer of the data finds the place its
// card shows its title without a search of the page per offer.
class ShownTexts {
 public:
  explicit ShownTexts(const std::string& markup) {
    for (size_t i = 0; i < markup.size(); ++i) {
      const char c = markup[i];
      if (c != '"' && c != '>') continue;
      const char close = c == '"' ? '"' : '<';
      const size_t end = markup.find(close, i + 1);
      if (end == kNone) break;
      if (end - i - 1 <= kLongest) {
        auto& places = c == '"' ? m_values : m_texts;
        places.emplace(markup.substr(i + 1, end - i - 1), i + 1);
      }
      // An attribute value is stepped over whole; a text ends where a tag begins.
      if (c == '"') i = end;
    }
  }

  // Where the markup first shows the title as a whole attribute value or a
  // whole text (as the markup writes it, with character references); kNone
  // when it does not.
  size_t Place(const std::string& title) const {
    if (title.empty()) return kNone;
    std::string escaped = text::ReplaceAll(title, "&", "&amp;");
    escaped = text::ReplaceAll(text::ReplaceAll(escaped, "<", "&lt;"), ">", "&gt;");
    size_t place = kNone;
    if (auto v = m_values.find(text::ReplaceAll(escaped, "\"", "&quot;")); v != m_values.end()) place = v->second;
    if (auto t = m_texts.find(escaped); t != m_texts.end()) place = std::min(place, t->second);
    return place;
  }

 private:
  static constexpr size_t kLongest = 1024;
  std::map<std::string, size_t> m_values, m_texts;
};

// An offer found on the page and where its card begins.
struct FoundOffer {
  std::string id, title, dataPrice;
  size_t card = kNone;
  const OfferLink* link = nullptr;  // set when the offer was found only by its link
};

}  // namespace

std::vector<ports::ItemRow> MatchLayoutFree(std::string_view page, const std::string& marketDetailHost) {
  const std::string markup = MarkupOnly(page);
  const std::string lowerMarkup = text::AsciiLower(markup);
  const std::vector<OfferLink> links = FindOfferLinks(markup, lowerMarkup, marketDetailHost);

  std::vector<FoundOffer> found;
  std::set<std::string> seen;
  const ShownTexts shown(markup);
  const std::vector<EmbeddedOffer> offers = FindEmbeddedOffers(page);
  // The first object of an offer gives its title; any of them a price above 0.
  std::map<std::string, std::string> dataPrices;
  for (const EmbeddedOffer& offer : offers)
    if (!offer.price.empty()) dataPrices.emplace(offer.id, offer.price);
  std::map<std::string, size_t> firstLinks;
  for (const OfferLink& link : links) firstLinks.emplace(link.id, link.position);
  for (const EmbeddedOffer& offer : offers) {
    if (!seen.insert(offer.id).second) continue;
    FoundOffer f{offer.id, offer.title, {}};
    if (auto price = dataPrices.find(offer.id); price != dataPrices.end()) f.dataPrice = price->second;
    auto link = firstLinks.find(offer.id);
    f.card = link != firstLinks.end() ? link->second : shown.Place(offer.title);
    found.push_back(std::move(f));
  }
  for (const OfferLink& link : links) {
    if (!seen.insert(link.id).second) continue;
    FoundOffer f{link.id, {}, {}};
    f.card = link.position;
    f.link = &link;
    found.push_back(std::move(f));
  }

  std::vector<size_t> cardStarts;
  for (const FoundOffer& f : found)
    if (f.card != kNone) cardStarts.push_back(f.card);
  std::sort(cardStarts.begin(), cardStarts.end());

  std::vector<ports::ItemRow> rows;
  const std::string prefix = "http://" + marketDetailHost + "/offer/";
  for (FoundOffer& f : found) {
    std::string price;
    if (f.card != kNone) {
      auto next = std::upper_bound(cardStarts.begin(), cardStarts.end(), f.card);
      size_t cardEnd = std::min(markup.size(), f.card + kCardReach);
      if (next != cardStarts.end()) cardEnd = std::min(cardEnd, *next);
      price = ShownPrice(markup, f.card, cardEnd);
      if (f.link) f.title = CardTitle(markup, lowerMarkup, *f.link, cardEnd, links);
    }
    if (price.empty()) price = f.dataPrice;
    rows.push_back(ports::ItemRow{f.title, price, prefix + f.id + ".html", f.id});
  }
  return rows;
}

}  // namespace varnel::listing
