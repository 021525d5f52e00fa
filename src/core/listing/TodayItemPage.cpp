#include "core/listing/TodayItemPage.h"

#include "core/listing/EmbeddedOffers.h"
#include "core/listing/PageMarkup.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {

namespace {

// The digits of "/offer/<digits>.html" in the address; empty when absent.
std::string AddressOfferId(std::string_view address) {
  for (size_t at = address.find("/offer/"); at != std::string_view::npos; at = address.find("/offer/", at + 1)) {
    size_t i = at + 7;
    while (i < address.size() && address[i] >= '0' && address[i] <= '9') ++i;
    if (i > at + 7 && address.substr(i, 5) == ".html") return std::string(address.substr(at + 7, i - at - 7));
  }
  return {};
}

// Whether the page mentions the number on its own (not as part of a longer
// one). An error page served at an item address does not mention its ID.
bool MentionsNumber(std::string_view page, std::string_view number) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = page.find(number); at != std::string_view::npos; at = page.find(number, at + 1)) {
    const size_t end = at + number.size();
    if ((at == 0 || !isDigit(page[at - 1])) && (end >= page.size() || !isDigit(page[end]))) return true;
  }
  return false;
}

// The page title without the site's name that follows it (" - 阿里巴巴").
std::string WithoutSiteName(std::string name) {
  static constexpr std::string_view kSite = "阿里巴巴";
  if (!name.ends_with(kSite)) return name;
  std::string rest = TrimBlanks(std::string_view(name).substr(0, name.size() - kSite.size()));
  if (rest.empty() || rest.back() != '-') return name;
  rest.pop_back();
  return TrimBlanks(rest);
}

}  // namespace

ports::ItemRow TodayItemRow(std::string_view page, const std::string& address) {
  ports::ItemRow row;
  row.address = address;
  row.offerId = FirstEmbeddedOfferId(page);
  if (row.offerId.empty()) {
    const std::string fromAddress = AddressOfferId(address);
    if (!fromAddress.empty() && MentionsNumber(page, fromAddress)) row.offerId = fromAddress;
  }
  std::string title = text::TextBetween(page, "<title>", "</title>");
  if (title.empty()) title = text::TextBetween(page, "<title >", "</title>");
  row.name = WithoutSiteName(TrimBlanks(PlainText(title)));
  row.price = ShownPrice(MarkupOnly(page));
  return row;
}

}  // namespace varnel::listing
