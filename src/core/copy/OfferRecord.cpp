/*
 * Builds an OfferRecord from the open API's reply held in a PathDocument, and checks the record's
 * numeric fields before a row is written. ExtractOffer reads the common fields, then the
 * package-specific ones: for the Business Assistant package, loops that read the first child of a
 * list and remove it until the list is empty; for the other package, the skus list read by index.
 * DoubleQuotes keeps a read value one field inside the quoted texts. UnfitNumberField runs
 * afterwards and trims the fields it checks.
 */
#include "core/copy/OfferRecord.h"

#include <vector>

#include "core/pathdoc/PathDocument.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {

std::string DoubleQuotes(std::string_view text) { return text::ReplaceAll(text, "\"", "\"\""); }

using text::ReplaceAll;

// "&amp;" becomes a space and any remaining "amp;" is removed; for example, "A&amp;B" gives "A B".
// The characters * | < > ? also become spaces.
std::string CleanSubject(std::string subject) {
  subject = ReplaceAll(subject, "&amp;", " ");
  subject = ReplaceAll(subject, "amp;", "");
  subject = ReplaceAll(subject, "&apos;", "'");
  for (const char* c : {"*", "|", "<", ">", "?"}) subject = ReplaceAll(subject, c, " ");
  return subject;
}

namespace {

// All paths are relative to kOfferPath, and Remove alters the shared document, so reads and
// removals in the extractors must keep their order.
class OfferReader {
 public:
  explicit OfferReader(pathdoc::PathDocument& document) : m_document(document) {}
  std::string Read(std::string_view path) const { return m_document.GetText(Full(path)); }
  // A read value placed inside a quoted JSON-like text: its quotes doubled so
  // the field stays one field.
  std::string ReadQuoted(std::string_view path) const { return DoubleQuotes(Read(path)); }
  int Count(std::string_view path) const { return m_document.CountChildren(Full(path)); }
  void Remove(std::string_view path) { m_document.RemoveNode(Full(path)); }
  std::vector<std::string> ChildNames(std::string_view path) const {
    std::vector<std::string> names;
    m_document.ListChildNames(Full(path), names);
    return names;
  }

 private:
  static std::string Full(std::string_view path) {
    std::string full(kOfferPath);
    full.append(path);
    return full;
  }
  pathdoc::PathDocument& m_document;
};

// An empty price becomes "0.0000", the same fallback the item page's SKU entries use.
std::string ReadPriceOrZero(const OfferReader& reader, std::string_view path) {
  std::string value = reader.ReadQuoted(path);
  return value.empty() ? "0.0000" : value;
}

void ExtractAssistantFields(OfferReader& reader, OfferRecord& record) {
  // Attributes.
  std::string f;
  // Each loop reads the first element and then removes it; without the removal Count would stay
  // above zero and the loop would not end.
  while (reader.Count("productFeatureList") > 0) {
    f += "\"\"" + reader.ReadQuoted("productFeatureList/fid") + "\"\":\"\"" +
         reader.ReadQuoted("productFeatureList/value") + "\"\",";
    reader.Remove("productFeatureList");
  }
  // Price ladder.
  std::string ranges;
  while (reader.Count("priceRanges") > 0) {
    const std::string range = reader.Read("priceRanges/range");
    // The start of a range is the text before "-", else the text after the last "≥"; for example,
    // "10-49" gives 10 and "≥50" gives 50.
    std::string start = text::TextBefore(range, "-");
    if (start.empty()) start = text::TextAfterLast(range, "≥");
    ranges += start + ",," + reader.Read("priceRanges/price") + ";";
    reader.Remove("priceRanges");
  }
  record.priceRangesText = ranges;
  f += "\"\"4341\"\":\"\"" + DoubleQuotes(ranges) + "\"\",";
  f += "\"\"1459\"\":\"\"" + reader.ReadQuoted("unit") + "\"\",";
  f += "\"\"8021\"\":\"\"" + reader.ReadQuoted("retailPrice/amount") + "\"\"";
  record.featureText = "{" + f + "}";

  // SKUs: an attribute with sub-attributes gives one entry per child; one
  // without gives a single entry of its own.
  std::string s;
  // The children of the first skuArray are used up first, one entry each, joining the parent's fid
  // and value with the child's.
  while (reader.Count("skuArray") > 0) {
    while (reader.Count("skuArray/children") > 0) {
      s += "{\"\"specAttributes\"\":{\"\"" + reader.ReadQuoted("skuArray/fid") + "\"\":\"\"" +
           reader.ReadQuoted("skuArray/value") + "\"\",\"\"" + reader.ReadQuoted("skuArray/children/fid") +
           "\"\":\"\"" + reader.ReadQuoted("skuArray/children/value") + "\"\"},\"\"specId\"\":\"\"" +
           reader.ReadQuoted("skuArray/children/specId") +
           "\"\",\"\"price\"\":" + ReadPriceOrZero(reader, "skuArray/children/price") +
           ",\"\"retailPrice\"\":" + ReadPriceOrZero(reader, "skuArray/children/retailPrice") +
           ",\"\"amountOnSale\"\":" + reader.ReadQuoted("skuArray/children/canBookCount") +
           ",\"\"saleCount\"\":" + reader.ReadQuoted("skuArray/children/saleCount") + "},";
      reader.Remove("skuArray/children");
    }
    // The loop ends because the removal empties saleCount, so an attribute with its own saleCount
    // adds one entry.
    while (!reader.Read("skuArray/saleCount").empty()) {
      s += "{\"\"specAttributes\"\":{\"\"" + reader.ReadQuoted("skuArray/fid") + "\"\":\"\"" +
           reader.ReadQuoted("skuArray/value") + "\"\"},\"\"specId\"\":\"\"" + reader.ReadQuoted("skuArray/specId") +
           "\"\",\"\"price\"\":" + ReadPriceOrZero(reader, "skuArray/price") +
           ",\"\"retailPrice\"\":" + ReadPriceOrZero(reader, "skuArray/retailPrice") +
           ",\"\"amountOnSale\"\":" + reader.ReadQuoted("skuArray/canBookCount") +
           ",\"\"saleCount\"\":" + reader.ReadQuoted("skuArray/saleCount") + "},";
      reader.Remove("skuArray/saleCount");
    }
    reader.Remove("skuArray");
  }
  record.skuText = "[" + s + "]";

  // SKU pictures: only this item's, since p starts empty for every item.
  std::string p;
  // "@1" addresses the first child: the entry's name is the first child name under skuPics/@1, and
  // its text is that child's first child.
  while (reader.Count("skuPics/3216") > 0) {
    const std::vector<std::string> names = reader.ChildNames("skuPics/@1");
    // A first child without children has no name to give; its entry then
    // carries an empty name.
    const std::string name = names.empty() ? std::string() : names.front();
    p += "{\"\"" + DoubleQuotes(name) + "\"\":\"\"" + reader.ReadQuoted("skuPics/@1/@1") + "\"\"},";
    reader.Remove("skuPics/3216");
  }
  record.skuPicsText = "{\"\"3216\"\":[" + p + "]}";

  record.amountOnSale = reader.Read("amountOnSale");
  record.postCategryId = reader.Read("postCategryId");
  record.sendGoodsId = reader.Read("sendGoodsId");
  record.freightTemplateId = reader.Read("freightTemplateId");
  record.termOfferProcess = reader.Read("termOfferProcess");
  record.skuTradeFlag = reader.Read("isSkuTradeSupported") == "true" ? "1" : "0";
}

void ExtractTaobaoFields(pathdoc::PathDocument& document, OfferReader& reader, OfferRecord& record) {
  static constexpr std::string_view kSkus = "item_get_response/item/skus";
  std::string s;
  // k runs from the last SKU down to the first, and each piece is put in front of s, so the result
  // lists the SKUs first to last; for example, with two SKUs "p1:q1:o1:r1;p2:q2:o2:r2;".
  const int n = document.CountChildren(kSkus);
  for (int i = 1; i <= n; ++i) {
    const int k = document.CountChildren(kSkus) + 1 - i;
    const std::string base = std::string(kSkus) + "/@" + std::to_string(k);
    s = document.GetText(base + "/price") + ":" + document.GetText(base + "/quantity") + ":" +
        document.GetText(base + "/outer_id") + ":" + document.GetText(base + "/properties") + ";" + s;
    s = text::Trim(s);
  }
  record.skuPropsText = s + ";";
  record.retailPrice = reader.Read("retailPrice/amount");
}

// A decimal number: digits with at most one point among them, perhaps
// negative.
bool IsNumber(std::string_view value) {
  if (!value.empty() && value.front() == '-') value.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : value) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The value is trimmed in place, so the record keeps the trimmed text; an empty value is accepted.
bool FitsAsNumber(std::string& value) {
  value = text::Trim(value);
  return value.empty() || IsNumber(value);
}

// "start,,price;" pieces: each start and price a number.
bool RangesFit(const std::string& ranges) {
  size_t at = 0;
  while (at < ranges.size()) {
    const size_t end = ranges.find(';', at);
    if (end == std::string::npos) return false;
    const std::string_view piece(ranges.data() + at, end - at);
    const size_t commas = piece.find(",,");
    if (commas == std::string_view::npos) return false;
    std::string start(piece.substr(0, commas)), price(piece.substr(commas + 2));
    if (!FitsAsNumber(start) || !FitsAsNumber(price)) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

// Returns the name of the first field that fails, in list order, or an empty string when all fit;
// every number field checked before a failure is left trimmed.
std::string UnfitNumberField(OfferRecord& record, settings::PackageType type) {
  std::vector<std::pair<const char*, std::string*>> fields = {{"amount", &record.amount},
                                                              {"productUnitWeight", &record.productUnitWeight}};
  if (type == settings::PackageType::BusinessAssistant) {
    fields.insert(fields.end(), {{"postCategryId", &record.postCategryId},
                                 {"sendGoodsId", &record.sendGoodsId},
                                 {"freightTemplateId", &record.freightTemplateId},
                                 {"termOfferProcess", &record.termOfferProcess},
                                 {"amountOnSale", &record.amountOnSale}});
  } else {
    fields.insert(fields.end(), {{"retailPrice/amount", &record.retailPrice}});
  }
  for (auto& [name, value] : fields)
    if (!FitsAsNumber(*value)) return name;
  // The offer ID (num_id) comes from the list: a list file admits digits
  // only, a collected row whatever its page named; what would break the row
  // is refused here.
  if (type == settings::PackageType::TaobaoAssistant && record.offerId.find_first_of(",\"\r\n\t") != std::string::npos)
    return "num_id";
  if (type == settings::PackageType::BusinessAssistant && !RangesFit(record.priceRangesText)) return "priceRanges";
  return {};
}

// The package-specific extractors consume list nodes of the document, so a second extraction from
// the same document finds those lists empty.
OfferRecord ExtractOffer(pathdoc::PathDocument& document, settings::PackageType type, const std::string& offerId) {
  OfferReader reader(document);
  OfferRecord record;
  record.offerId = offerId;
  record.subject = CleanSubject(reader.Read("subject"));
  record.amount = reader.Read("amount");
  record.productUnitWeight = reader.Read("productUnitWeight");
  if (type == settings::PackageType::BusinessAssistant)
    ExtractAssistantFields(reader, record);
  else
    ExtractTaobaoFields(document, reader, record);
  return record;
}

}  // namespace varnel::copy
