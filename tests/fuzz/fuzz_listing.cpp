// Listing pages of any bytes through the four pattern sets: no crash and no
// search without end, every row comes with an ID, and every row that the
// list takes reads back from the list file as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/itemlist/ListFile.h"
#include "core/listing/ListingMatcher.h"
#include "core/text/Gbk.h"
#include "core/text/TextRoutines.h"

using namespace varnel;

namespace {

// What a field becomes on its way through a GBK file.
std::string ThroughGbk(const std::string& utf8) { return text::GbkToUtf8(text::Utf8ToGbk(utf8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string page = text::PageText(bytes);
  const listing::PageMatch match = listing::ListingMatcher::Shared().Match(page, "item.taobao.com");
  if (!match.matched && !match.rows.empty()) std::abort();

  for (const ports::ItemRow& found : match.rows) {
    if (found.offerId.empty()) std::abort();
    ports::ItemRow row = found;
    if (!itemlist::FitRowForList(row).empty()) continue;  // refused: never enters the list
    if (row.address.empty()) continue;                    // a line the list file skips
    const ports::ItemRow expected{ThroughGbk(row.name), ThroughGbk(row.price), ThroughGbk(row.address),
                                  ThroughGbk(row.offerId)};
    const auto back = itemlist::ParseListFile(itemlist::ListFileBytes({row, row}));
    if (back.size() != 2 || back[0] != expected || back[1] != expected) std::abort();
  }
  return 0;
}
