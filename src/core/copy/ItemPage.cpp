#include "copy/ItemPage.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <vector>

#include "text/RobotMarkers.h"
#include "text/TextRoutines.h"

namespace varnel::copy {

namespace {

using Json = nlohmann::ordered_json;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The literal of `window.__INIT_DATA = {…}`; empty when the page has none.
std::string_view InitDataLiteral(std::string_view page) {
  static constexpr std::string_view kName = "window.__INIT_DATA";
  for (size_t at = page.find(kName); at != std::string_view::npos; at = page.find(kName, at + 1)) {
    size_t p = SkipBlanks(page, at + kName.size());
    if (p >= page.size() || page[p] != '=') continue;  // a read of it, or a longer name
    p = SkipBlanks(page, p + 1);
    if (p < page.size() && page[p] == '{') return TakeLiteral(page.substr(p));
  }
  return {};
}

// The object handed to the function of `window.context=(function…)(
// window.contextPath, {…})`; empty when the page has none.
std::string_view ContextLiteral(std::string_view page) {
  const size_t context = page.find("window.context=(function");
  if (context == std::string_view::npos) return {};
  static constexpr std::string_view kPath = "window.contextPath";
  for (size_t at = page.find(kPath, context); at != std::string_view::npos; at = page.find(kPath, at + 1)) {
    size_t p = SkipBlanks(page, at + kPath.size());
    if (p >= page.size() || page[p] != ',') continue;
    p = SkipBlanks(page, p + 1);
    if (p < page.size() && page[p] == '{') return TakeLiteral(page.substr(p));
  }
  return {};
}

// A value as the package writes it: strings as they are, numbers as written
// in their shortest form, nothing for null, objects and arrays.
std::string Text(const Json* value) {
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number() || value->is_boolean()) return value->dump();
  return {};
}

const Json* Member(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

bool NonEmptyArray(const Json* value) { return value && value->is_array() && !value->empty(); }

// The fields of the page, each the first of its name (in page order) whose
// value is of the kind the field needs.
class PageFields {
 public:
  enum Field {
    kOfferTitle,
    kSubject,
    kOfferImgList,
    kSkuParam,
    kPriceModel,
    kCanBookedAmount,
    kOfferUnit,
    kUnitWeight,
    kPostCategoryId,
    kFeatureAttributes,
    kAttributeModule,
    kSkuModel,
    kSkuPriceType,
    kDetailUrl,
    kCount
  };

  explicit PageFields(const Json& root) { Walk(root); }
  const Json* Get(Field field) const { return m_found[field]; }

 private:
  static constexpr std::array<const char*, kCount> kNames = {
      "offerTitle", "subject",           "offerImgList", "skuParam", "priceModel",   "canBookedAmount", "offerUnit",
      "unitWeight", "postCategoryId",    "featureAttributes", "",    "skuModel",     "skuPriceType",    "detailUrl"};

  static bool Fits(Field field, const Json& value) {
    switch (field) {
      case kOfferTitle:
      case kSubject:
      case kOfferUnit:
      case kSkuPriceType:
      case kDetailUrl:
        return value.is_string() && !value.get_ref<const std::string&>().empty();
      case kOfferImgList:
      case kFeatureAttributes:
        return NonEmptyArray(&value);
      case kSkuParam:
        return NonEmptyArray(Member(&value, "skuRangePrices"));
      case kPriceModel:
        return NonEmptyArray(Member(&value, "currentPrices"));
      case kSkuModel:
        return NonEmptyArray(Member(&value, "skuProps"));
      case kCanBookedAmount:
      case kUnitWeight:
      case kPostCategoryId:
        return value.is_number() || (value.is_string() && !value.get_ref<const std::string&>().empty());
      case kAttributeModule:
      case kCount:
        break;
    }
    return false;
  }

  void Walk(const Json& node) {
    if (node.is_object()) {
      // The attribute module: {"componentType":"…attribute…","data":[{fid,value}…]}.
      if (!m_found[kAttributeModule]) {
        const Json* type = Member(&node, "componentType");
        const Json* data = Member(&node, "data");
        if (type && type->is_string() && type->get_ref<const std::string&>().find("attribute") != std::string::npos &&
            NonEmptyArray(data))
          m_found[kAttributeModule] = data;
      }
      for (const auto& [key, value] : node.items()) {
        for (int f = 0; f < kCount; ++f)
          if (!m_found[f] && key == kNames[static_cast<size_t>(f)] && Fits(static_cast<Field>(f), value))
            m_found[f] = &value;
        if (value.is_structured()) Walk(value);
      }
    } else if (node.is_array()) {
      for (const Json& value : node) Walk(value);
    }
  }

  std::array<const Json*, kCount> m_found{};
};

// "{""fid"":""value"",…" of attribute entries ({fid, value}), quotes doubled.
std::string AttributeEntries(const Json* list) {
  std::string f;
  if (!list || !list->is_array()) return f;
  for (const Json& attribute : *list) {
    const std::string fid = Text(Member(&attribute, "fid"));
    if (fid.empty()) continue;
    f += "\"\"" + DoubleQuotes(fid) + "\"\":\"\"" + DoubleQuotes(Text(Member(&attribute, "value"))) + "\"\",";
  }
  return f;
}

struct SkuValue {
  std::string fid, name, imageUrl;
};

// One SKU entry, as the open API's SKUs are written.
std::string SkuEntry(const std::vector<const SkuValue*>& values, const Json& info) {
  std::string attributes;
  for (const SkuValue* value : values)
    attributes += std::string(attributes.empty() ? "" : ",") + "\"\"" + DoubleQuotes(value->fid) + "\"\":\"\"" +
                  DoubleQuotes(value->name) + "\"\"";
  std::string price = Text(Member(&info, "price"));
  if (price.empty()) price = Text(Member(&info, "discountPrice"));
  if (price.empty()) price = "0.0000";
  price = DoubleQuotes(price);
  return "{\"\"specAttributes\"\":{" + attributes + "},\"\"specId\"\":\"\"" +
         DoubleQuotes(Text(Member(&info, "specId"))) + "\"\",\"\"price\"\":" + price + ",\"\"retailPrice\"\":" + price +
         ",\"\"amountOnSale\"\":" + DoubleQuotes(Text(Member(&info, "canBookCount"))) +
         ",\"\"saleCount\"\":" + DoubleQuotes(Text(Member(&info, "saleCount"))) + "},";
}

// The SKUs of skuModel: its properties (one or two) joined with skuInfoMap,
// whose keys are the value names, two of them joined by "&gt;".
void ReadSkus(const Json* skuModel, OfferRecord& record) {
  std::vector<std::vector<SkuValue>> props;
  if (const Json* list = Member(skuModel, "skuProps"); list && list->is_array()) {
    for (const Json& prop : *list) {
      std::vector<SkuValue> values;
      const std::string fid = Text(Member(&prop, "fid"));
      if (const Json* given = Member(&prop, "value"); given && given->is_array())
        for (const Json& value : *given)
          values.push_back({fid, Text(Member(&value, "name")), Text(Member(&value, "imageUrl"))});
      if (!values.empty()) props.push_back(std::move(values));
    }
  }
  const Json* infoMap = Member(skuModel, "skuInfoMap");
  auto info = [&](const std::string& key) -> const Json* {
    const Json* found = Member(infoMap, key.c_str());
    return found && found->is_object() ? found : nullptr;
  };

  std::string s;
  if (props.size() == 1) {
    for (const SkuValue& value : props[0])
      if (const Json* got = info(value.name)) s += SkuEntry({&value}, *got);
  } else if (props.size() >= 2) {
    for (const SkuValue& first : props[0])
      for (const SkuValue& second : props[1]) {
        const Json* got = info(first.name + "&gt;" + second.name);
        if (!got) got = info(first.name + ">" + second.name);
        if (got) s += SkuEntry({&first, &second}, *got);
      }
  }
  record.skuText = "[" + s + "]";

  std::string p;
  for (const std::vector<SkuValue>& values : props)
    for (const SkuValue& value : values)
      if (value.fid == "3216" && !value.imageUrl.empty())
        p += "{\"\"" + DoubleQuotes(value.name) + "\"\":\"\"" + DoubleQuotes(value.imageUrl) + "\"\"},";
  record.skuPicsText = "{\"\"3216\"\":[" + p + "]}";
}

void ReadRecord(const PageFields& page, OfferRecord& record) {
  std::string subject = Text(page.Get(PageFields::kOfferTitle));
  if (subject.empty()) subject = Text(page.Get(PageFields::kSubject));
  record.subject = CleanSubject(subject);

  std::vector<std::string> gallery;
  if (const Json* images = page.Get(PageFields::kOfferImgList))
    for (const Json& image : *images)
      if (std::string address = Text(&image); !address.empty()) gallery.push_back(std::move(address));
  record.gallery = std::move(gallery);

  const Json* ladder = Member(page.Get(PageFields::kSkuParam), "skuRangePrices");
  if (!ladder) ladder = Member(page.Get(PageFields::kPriceModel), "currentPrices");
  std::string ranges, firstPrice;
  if (ladder)
    for (const Json& step : *ladder) {
      const std::string price = Text(Member(&step, "price"));
      if (firstPrice.empty()) firstPrice = price;
      ranges += Text(Member(&step, "beginAmount")) + ",," + price + ";";
    }
  record.priceRangesText = ranges;
  record.retailPrice = firstPrice;

  record.amount = record.amountOnSale = Text(page.Get(PageFields::kCanBookedAmount));
  record.productUnitWeight = Text(page.Get(PageFields::kUnitWeight));
  record.postCategryId = Text(page.Get(PageFields::kPostCategoryId));
  const std::string unit = Text(page.Get(PageFields::kOfferUnit));

  const Json* attributes = page.Get(PageFields::kFeatureAttributes);
  if (!attributes) attributes = page.Get(PageFields::kAttributeModule);
  std::string f = AttributeEntries(attributes);
  f += "\"\"4341\"\":\"\"" + DoubleQuotes(ranges) + "\"\",";
  f += "\"\"1459\"\":\"\"" + DoubleQuotes(unit) + "\"\",";
  f += "\"\"8021\"\":\"\"" + DoubleQuotes(firstPrice) + "\"\"";
  record.featureText = "{" + f + "}";

  ReadSkus(page.Get(PageFields::kSkuModel), record);

  std::string priceType = Text(Member(page.Get(PageFields::kSkuParam), "skuPriceType"));
  if (priceType.empty()) priceType = Text(page.Get(PageFields::kSkuPriceType));
  record.skuTradeFlag = priceType == "skuPrice" ? "1" : "0";
  // The page names no Taobao property IDs: a Taobao row sells the item whole.
  record.skuPropsText = ";";
}

}  // namespace

std::string_view TakeLiteral(std::string_view text) {
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return {};
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return text.substr(0, i + 1);
    }
  }
  return {};
}

std::string QuoteBareNumberKeys(std::string_view literal) {
  std::string out;
  out.reserve(literal.size() + literal.size() / 64);
  char quote = 0;
  bool keyMayFollow = false;  // the last character outside strings was '{' or ','
  for (size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (quote) {
      out += c;
      if (c == '\\' && i + 1 < literal.size())
        out += literal[++i];
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (IsBlank(c)) {
      out += c;
      continue;
    }
    if (keyMayFollow && (std::isdigit(static_cast<unsigned char>(c)) || c == '-')) {
      size_t end = i + 1;
      while (end < literal.size() && (std::isalnum(static_cast<unsigned char>(literal[end])) ||
                                      literal[end] == '.' || literal[end] == '-' || literal[end] == '+'))
        ++end;
      const size_t colon = SkipBlanks(literal, end);
      if (colon < literal.size() && literal[colon] == ':') {
        out += '"';
        out.append(literal.substr(i, end - i));
        out += '"';
        i = end - 1;
        keyMayFollow = false;
        continue;
      }
    }
    if (c == '"' || c == '\'') quote = c;
    keyMayFollow = c == '{' || c == ',';
    out += c;
  }
  return out;
}

ItemPageOffer ReadItemPage(std::string_view page, const std::string& offerId) {
  ItemPageOffer result;
  const text::RobotSign sign = text::RobotCheckSign(page);
  if (sign == text::RobotSign::Sure) {
    result.kind = PageKind::RobotCheck;
    return result;
  }
  std::string_view literal = InitDataLiteral(page);
  if (literal.empty()) literal = ContextLiteral(page);
  Json root;
  if (!literal.empty()) {
    root = Json::parse(literal, nullptr, false);
    // Only a literal that strict JSON refuses is rewritten: most pages need
    // no second pass.
    if (root.is_discarded()) root = Json::parse(QuoteBareNumberKeys(literal), nullptr, false);
  }
  if (literal.empty() || root.is_discarded() || !root.is_object()) {
    // Script names of the check on a page without the data: the check.
    result.kind = sign == text::RobotSign::Weak ? PageKind::RobotCheck : PageKind::NoData;
    return result;
  }
  const PageFields fields(root);
  result.kind = PageKind::Offer;
  result.record.offerId = offerId;
  ReadRecord(fields, result.record);
  result.detailUrl = Text(fields.Get(PageFields::kDetailUrl));
  return result;
}

std::string ItemPageAddress(const ports::ItemRow& row, const std::string& detailHost) {
  std::string_view address = row.address;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (address.size() < scheme.size() || text::AsciiLower(address.substr(0, scheme.size())) != scheme) continue;
    std::string_view rest = address.substr(scheme.size());
    const size_t slash = rest.find('/');
    if (slash != std::string_view::npos && text::AsciiLower(rest.substr(0, slash)) == text::AsciiLower(detailHost) &&
        rest.substr(slash).rfind("/offer/", 0) == 0 && rest.find(".html", slash) != std::string_view::npos)
      return row.address;
  }
  return "http://" + detailHost + "/offer/" + row.offerId + ".html";
}

std::optional<std::string> DescriptionScriptContent(std::string_view reply) {
  const size_t name = reply.find("offer_details");
  if (name == std::string_view::npos) return std::nullopt;
  size_t p = SkipBlanks(reply, name + std::string_view("offer_details").size());
  if (p >= reply.size() || reply[p] != '=') return std::nullopt;
  p = SkipBlanks(reply, p + 1);
  const std::string_view literal = p < reply.size() ? TakeLiteral(reply.substr(p)) : std::string_view();
  if (literal.empty()) return std::nullopt;
  const Json details = Json::parse(literal, nullptr, false);
  const Json* content = Member(&details, "content");
  if (!content || !content->is_string() || content->get_ref<const std::string&>().empty()) return std::nullopt;
  return content->get<std::string>();
}

}  // namespace varnel::copy
