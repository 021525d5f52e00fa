// The layout-free reading of a page on any bytes: the scan of the embedded
// data, the cards and links, the shown prices, today's item page and the robot
// check must not crash, and every row must carry a distinct offer ID of digits
// with the address built from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/listing/EmbeddedOffers.h"
#include "core/listing/LayoutFreeMatcher.h"
#include "core/listing/PageMarkup.h"
#include "core/listing/RobotCheck.h"
#include "core/listing/TodayItemPage.h"
#include "core/text/Gbk.h"
#include "core/text/TextRoutines.h"

using namespace varnel;

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page = text::PageText(std::string_view(reinterpret_cast<const char*>(data), size));
  std::set<std::string> ids;
  for (const ports::ItemRow& row : listing::MatchLayoutFree(page, "detail.1688.com")) {
    if (!AllDigits(row.offerId) || !ids.insert(row.offerId).second) std::abort();
    if (row.address != "http://detail.1688.com/offer/" + row.offerId + ".html") std::abort();
    if (text::SanitizeUtf8(row.name) != row.name || text::SanitizeUtf8(row.price) != row.price) std::abort();
  }
  for (const listing::EmbeddedOffer& offer : listing::FindEmbeddedOffers(page))
    if (!AllDigits(offer.id) || offer.title.empty() || offer.position >= page.size()) std::abort();
  const ports::ItemRow item = listing::TodayItemRow(page, "http://detail.1688.com/offer/123.html");
  if (!item.offerId.empty() && !AllDigits(item.offerId)) std::abort();
  const std::string price = listing::ShownPrice(page);
  if (!price.empty() && (price.find_first_not_of("0123456789.") != std::string::npos || price.back() == '.'))
    std::abort();
  listing::RobotCheckSign(page);
  listing::PlainText(page);
  return 0;
}
