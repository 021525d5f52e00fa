// A page of any bytes read the way a copy worker reads an item page: the
// embedded data, the record and its package rows, and the same bytes as the
// reply of a description script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/copy/ItemPage.h"
#include "core/copy/PackageFile.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const copy::ItemPageOffer offer = copy::ReadItemPage(page, "1");
  if (offer.kind == copy::PageKind::Offer) {
    if (!offer.record.gallery) std::abort();  // an offer always names its gallery, if only as empty
    copy::BuildPackageRow(offer.record, settings::PackageType::TaobaoAssistant);
    copy::BuildPackageRow(offer.record, settings::PackageType::BusinessAssistant);
  }
  copy::DescriptionScriptContent(page);
  // A literal taken from the text ends where it began: closed, or nothing.
  for (size_t at = page.find('{'); at != std::string_view::npos && at < 64; at = page.find('{', at + 1)) {
    const std::string_view literal = copy::TakeLiteral(page.substr(at));
    if (!literal.empty() && literal.back() != '}' && literal.back() != ']') std::abort();
  }
  // Quoting bare keys adds only quotes.
  const std::string quoted = copy::QuoteBareNumberKeys(page);
  std::string unquoted;
  for (char c : quoted)
    if (c != '"') unquoted += c;
  std::string plain;
  for (char c : page)
    if (c != '"') plain += c;
  if (unquoted != plain) std::abort();
  return 0;
}
