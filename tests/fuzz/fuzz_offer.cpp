// An open-API reply of any bytes read into an OfferRecord, the way a copy
// worker reads it: the document, the record for both package layouts, the
// description cleaning (from a copy of the reply's text and where it lies
// in the reply), the package row and the link treatment. The first
// byte picks the layout and the link option; the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/copy/Description.h"
#include "core/copy/OfferRecord.h"
#include "core/copy/PackageFile.h"
#include "core/pathdoc/PathDocument.h"

using namespace varnel;

namespace {

// Every quote of a cleaned description is doubled: runs of quotes are even.
bool QuotesDoubled(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] == '"') ++end;
    if ((end - i) % 2 != 0) return false;
    i = end;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const settings::PackageType type =
      (data[0] & 1) ? settings::PackageType::TaobaoAssistant : settings::PackageType::BusinessAssistant;
  constexpr settings::LinkTreatment kLinks[] = {settings::LinkTreatment::Leave, settings::LinkTreatment::RemoveTags,
                                                settings::LinkTreatment::ReplaceTarget};
  settings::CopyOptions options;
  options.type = type;
  options.qcl = kLinks[(data[0] >> 1) % 3];
  options.qcllr = "http://my.shop/$1\\\"";
  const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

  pathdoc::PathDocument document;
  document.LoadText(reply, true, true);
  copy::OfferRecord record = copy::ExtractOffer(document, type, "1");
  for (char c : {'|', '<', '>', '?', '*'})
    if (record.subject.find(c) != std::string::npos) std::abort();

  record.description = copy::CleanDescription(document);
  if (record.description.find('\n') != std::string::npos || !QuotesDoubled(record.description)) std::abort();
  // The worker's way: the document keeps the reply and a large description
  // is cleaned where it lies; it must come out as the copy did.
  pathdoc::PathDocument kept;
  kept.LoadTextKept(std::string(reply), true, true);
  copy::ExtractOffer(kept, type, "1");
  if (copy::CleanDescription(kept) != record.description) std::abort();

  const std::string row = copy::BuildPackageRow(record, type);
  const std::string treated = copy::TreatLinks(row, options, [](const std::string&) {});
  if (options.qcl == settings::LinkTreatment::Leave && treated != row) std::abort();
  return 0;
}
