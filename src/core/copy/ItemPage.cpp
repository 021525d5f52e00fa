/*
 * Reads an item page's embedded script data into an OfferRecord. ReadItemPage first asks the
 * robot-check detector about the page, then finds the data literal (InitDataLiteral, else
 * ContextLiteral) with TakeLiteral and hands it to PageFields, a SAX handler that keeps only the
 * first fitting value of each wanted field. When strict parsing refuses the literal,
 * QuoteBareNumberKeys rewrites it and it is parsed once more. ReadRecord and ReadSkus then turn
 * the kept fields into the record's texts, in the same doubled-quote shapes that ExtractOffer
 * builds from the open API's reply. ItemPageAddress picks the page to load, and
 * DescriptionScriptContent pulls the description markup out of the follow-up script.
 */
#include "core/copy/ItemPage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>
#include <vector>

#include "core/text/RobotMarkers.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {

namespace {

using Json = nlohmann::ordered_json;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns the first non-blank position at or after `at`, or text.size() when only blanks remain.
size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The literal of `window.__INIT_DATA = {…}`; empty when the page has none.
std::string_view InitDataLiteral(std::string_view page) {
  static constexpr std::string_view kName = "window.__INIT_DATA";
  // Every occurrence of the name is tried in turn, so that a read such as `x =
  // window.__INIT_DATA.a` or a comparison earlier in the page does not end the search.
  for (size_t at = page.find(kName); at != std::string_view::npos; at = page.find(kName, at + 1)) {
    size_t p = SkipBlanks(page, at + kName.size());
    if (p >= page.size() || page[p] != '=') continue;  // a read of it, or a longer name
    p = SkipBlanks(page, p + 1);
    // The first assignment of an object is final: if its literal does not close, the result is
    // empty and later occurrences are not tried.
    if (p < page.size() && page[p] == '{') return TakeLiteral(page.substr(p));
  }
  return {};
}

// The object handed to the function of `window.context=(function…)(
// window.contextPath, {…})`; empty when the page has none.
std::string_view ContextLiteral(std::string_view page) {
  // Only the first wrapper counts, and the contextPath argument is searched only after it, so an
  // earlier mention of window.contextPath elsewhere in the page is skipped.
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

// Null-safe, so lookups can be chained: a missing field, a non-object or an absent key all give
// nullptr, and Text of nullptr gives an empty string.
const Json* Member(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

bool NonEmptyArray(const Json* value) { return value && value->is_array() && !value->empty(); }

// The fields of the page, each the first of its name (in page order) whose
// value is of the kind the field needs. They are taken as the literal is
// parsed (its events, not a tree of it): a page's data runs to hundreds of
// kilobytes, of which a few are needed, so only the values of the fields are
// built.
class PageFields : public nlohmann::json_sax<Json> {
 public:
  // The order must match kNames index for index; kCount sizes both kNames and m_found.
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

  // Parses `literal` strictly; false when it is no JSON object.
  bool Parse(std::string_view literal) {
    // State is reset on each call because ReadItemPage parses with the same handler twice when the
    // first, strict attempt fails; values kept by the failed attempt must not survive into the
    // second.
    m_stack.clear();
    m_found = {};
    m_rootIsObject = false;
    // The parse fails both on a syntax error (parse_error returns false) and on a root that is an
    // array or a scalar, which m_rootIsObject records at the first Start.
    return Json::sax_parse(literal.begin(), literal.end(), this) && m_rootIsObject;
  }

  // The pointer refers into m_found and stays valid only until the next Parse.
  const Json* Get(Field field) const { return m_found[field] ? &*m_found[field] : nullptr; }

  // Every scalar event is wrapped in a Json and routed through Scalar; binary values are refused,
  // which ends the parse.
  bool null() override { return Scalar(Json()); }
  bool boolean(bool value) override { return Scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return Scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Scalar(Json(value)); }
  bool string(string_t& value) override { return Scalar(Json(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Start(true); }
  // Keys always arrive while an object frame is open; the key replaces the previous one, so Scalar
  // and Start see the name of the value being read.
  bool key(string_t& name) override {
    if (!m_stack.empty()) m_stack.back().key = std::move(name);
    return true;
  }
  bool end_object() override { return End(); }
  bool start_array(std::size_t) override { return Start(false); }
  bool end_array() override { return End(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // kAttributeModule has an empty name, so FieldOf can never match it by name; it is reached only
  // through a "data" key inside an attribute module.
  static constexpr std::array<const char*, kCount> kNames = {
      "offerTitle", "subject",        "offerImgList",      "skuParam", "priceModel", "canBookedAmount", "offerUnit",
      "unitWeight", "postCategoryId", "featureAttributes", "",         "skuModel",   "skuPriceType",    "detailUrl"};

  // One object or array being parsed.
  struct Frame {
    bool isObject = false;
    bool keep = false;             // a field, or inside one: its value is built
    std::string nameInParent;      // the key it stands under (empty in an array)
    std::string key;               // the current key (objects)
    bool attributeModule = false;  // its componentType names an attribute module
    Json value;                    // built when kept
  };

  // A value that does not fit leaves the field open for a later one. For example, a skuParam
  // object without a non-empty skuRangePrices array is passed over, and a later skuParam that has
  // one is taken.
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
      case kAttributeModule:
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
      case kCount:
        break;
    }
    return false;
  }

  // The field a value under `name` in the innermost object may be.
  int FieldOf(const std::string& name) const {
    if (name.empty()) return -1;
    if (name == "data" && !m_stack.empty() && m_stack.back().attributeModule) return kAttributeModule;
    for (int f = 0; f < kCount; ++f)
      if (name == kNames[static_cast<size_t>(f)]) return f;
    return -1;
  }

  // A value is complete: kept as a field when it is the first that fits.
  void Complete(const std::string& name, const Json& value) {
    const int field = FieldOf(name);
    if (field >= 0 && !m_found[field] && Fits(static_cast<Field>(field), value)) m_found[field] = value;
  }

  // Adds a finished value to the innermost kept container.
  void AddToParent(Json value) {
    Frame& parent = m_stack.back();
    if (!parent.keep) return;
    if (parent.isObject)
      parent.value[parent.key] = std::move(value);
    else
      parent.value.push_back(std::move(value));
  }

  // The componentType check runs before Complete, so a componentType in an object is noted before
  // any later key of that object is looked up. Array elements have no key, so they are never
  // fields by themselves.
  bool Scalar(Json value) {
    if (m_stack.empty()) return true;  // a literal that is no object
    Frame& frame = m_stack.back();
    if (frame.isObject) {
      if (frame.key == "componentType" && value.is_string() &&
          value.get_ref<const std::string&>().find("attribute") != std::string::npos)
        frame.attributeModule = true;
      Complete(frame.key, value);
    }
    AddToParent(std::move(value));
    return true;
  }

  // A container is built when it stands under a field name or lies inside one that is built. The
  // root has no name, so it is never built, and a large object not named by a field costs only a
  // frame while it is parsed.
  bool Start(bool isObject) {
    if (m_stack.empty()) m_rootIsObject = isObject;
    Frame frame;
    frame.isObject = isObject;
    if (!m_stack.empty() && m_stack.back().isObject) frame.nameInParent = m_stack.back().key;
    frame.keep = (!m_stack.empty() && m_stack.back().keep) || FieldOf(frame.nameInParent) >= 0;
    if (frame.keep) frame.value = isObject ? Json::object() : Json::array();
    m_stack.push_back(std::move(frame));
    return true;
  }

  // The root frame is dropped without Complete. Every other kept container is offered as a field
  // under the name it stood under, and then copied into its kept parent so that enclosing fields
  // receive it whole.
  bool End() {
    if (m_stack.empty()) return false;
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    if (m_stack.empty() || !frame.keep) return true;
    Complete(frame.nameInParent, frame.value);
    AddToParent(std::move(frame.value));
    return true;
  }

  // One frame per open object or array, from root to innermost.
  std::vector<Frame> m_stack;
  // One slot per Field, holding a copy of the first value that fits; empty slots make Get return
  // nullptr.
  std::array<std::optional<Json>, kCount> m_found{};
  bool m_rootIsObject = false;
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
  // Properties whose value list is missing or empty are dropped, so the first two remaining
  // properties are the ones the map keys are matched against.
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
  // Each entry of the map is placed by the positions of its value names in
  // the properties, so that the SKUs come in the page's order; a map entry
  // is looked at once, however many values the properties list.
  std::vector<std::unordered_map<std::string, size_t>> positions(std::min<size_t>(props.size(), 2));
  for (size_t p = 0; p < positions.size(); ++p)
    for (size_t v = 0; v < props[p].size(); ++v) positions[p].emplace(props[p][v].name, v);
  auto position = [&](size_t prop, const std::string& name) -> std::optional<size_t> {
    const auto found = positions[prop].find(name);
    return found == positions[prop].end() ? std::nullopt : std::optional(found->second);
  };
  struct Placed {
    size_t first, second;
    const Json* info;
  };
  std::vector<Placed> placed;
  // An info entry whose key names a value the properties do not list is dropped, as is any entry
  // when no property has values.
  if (const Json* infoMap = Member(skuModel, "skuInfoMap"); infoMap && infoMap->is_object() && !props.empty()) {
    for (const auto& [key, info] : infoMap->items()) {
      if (!info.is_object()) continue;
      if (props.size() == 1) {
        if (const auto first = position(0, key)) placed.push_back({*first, 0, &info});
        continue;
      }
      // "&gt;" is tried before ">". A key that splits but names an unknown value is tried with the
      // next separator, and is dropped when neither gives two known names.
      for (std::string_view separator : {"&gt;", ">"}) {
        const size_t at = key.find(separator);
        if (at == std::string::npos) continue;
        const auto first = position(0, key.substr(0, at));
        const auto second = position(1, key.substr(at + separator.size()));
        if (first && second) {
          placed.push_back({*first, *second, &info});
          break;
        }
      }
    }
  }
  // Sorting by (first, second) puts the SKUs in property order. For example, with colors [red,
  // blue] and sizes [S, M], keys "blue&gt;S" and "red&gt;M" become (1,0) and (0,1) and are written
  // red/M, then blue/S.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  std::string s;
  for (const Placed& sku : placed) {
    if (props.size() == 1)
      s += SkuEntry({&props[0][sku.first]}, *sku.info);
    else
      s += SkuEntry({&props[0][sku.first], &props[1][sku.second]}, *sku.info);
  }
  record.skuText = "[" + s + "]";

  // Picture entries come only from values whose fid is "3216" and that carry an imageUrl, across
  // all properties; with none, the text is the same shape with an empty list.
  std::string p;
  for (const std::vector<SkuValue>& values : props)
    for (const SkuValue& value : values)
      if (value.fid == "3216" && !value.imageUrl.empty())
        p += "{\"\"" + DoubleQuotes(value.name) + "\"\":\"\"" + DoubleQuotes(value.imageUrl) + "\"\"},";
  record.skuPicsText = "{\"\"3216\"\":[" + p + "]}";
}

// Fields the page lacks leave empty texts: Text of a null Get gives "", and empty lists give "[]"
// or empty ranges.
void ReadRecord(const PageFields& page, OfferRecord& record) {
  std::string subject = Text(page.Get(PageFields::kOfferTitle));
  if (subject.empty()) subject = Text(page.Get(PageFields::kSubject));
  record.subject = CleanSubject(subject);

  std::vector<std::string> gallery;
  if (const Json* images = page.Get(PageFields::kOfferImgList))
    for (const Json& image : *images)
      if (std::string address = Text(&image); !address.empty()) gallery.push_back(std::move(address));
  record.gallery = std::move(gallery);

  // The ladder prefers skuParam.skuRangePrices over priceModel.currentPrices. Fits guarantees
  // either one is a non-empty array whenever its parent was kept.
  const Json* ladder = Member(page.Get(PageFields::kSkuParam), "skuRangePrices");
  if (!ladder) ladder = Member(page.Get(PageFields::kPriceModel), "currentPrices");
  std::string ranges, firstPrice;
  if (ladder)
    for (const Json& step : *ladder) {
      const std::string price = Text(Member(&step, "price"));
      if (firstPrice.empty()) firstPrice = price;
      // Each step is written as "begin,,price;". For example, steps (1, 2.5) and (10, 2.0) give
      // "1,,2.5;10,,2.0;" and a retail price of 2.5, the first step's price.
      ranges += Text(Member(&step, "beginAmount")) + ",," + price + ";";
    }
  record.priceRangesText = ranges;
  record.retailPrice = firstPrice;

  // The one page value, canBookedAmount, fills both amount fields.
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

  // The price type is read from skuParam first, then from a top-level skuPriceType; only
  // "skuPrice" sets the flag.
  std::string priceType = Text(Member(page.Get(PageFields::kSkuParam), "skuPriceType"));
  if (priceType.empty()) priceType = Text(page.Get(PageFields::kSkuPriceType));
  record.skuTradeFlag = priceType == "skuPrice" ? "1" : "0";
  // The page names no Taobao property IDs: a Taobao row sells the item whole.
  record.skuPropsText = ";";
}

}  // namespace

// Single and double quotes both open strings, a backslash inside a string skips the next
// character, and '{' and '[' share one depth count. For example, `{"a":"}"} tail` gives
// `{"a":"}"}`.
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

// The output is reserved about 1/64 larger than the input to make room for the added quotes.
std::string QuoteBareNumberKeys(std::string_view literal) {
  std::string out;
  out.reserve(literal.size() + literal.size() / 64);
  char quote = 0;
  bool keyMayFollow = false;  // the last character outside strings was '{' or ','
  for (size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    // Inside a string every character is copied, and an escaped character is copied with its
    // backslash, so a quote after a backslash does not end the string.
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
    // A run starting with a digit or '-' right after '{' or ',' is quoted only when a colon
    // follows it. For example, `{6065759283227:0.4}` becomes `{"6065759283227":0.4}`, while the 2
    // in `[1, 2]` stays bare because ']' follows it.
    if (keyMayFollow && (std::isdigit(static_cast<unsigned char>(c)) || c == '-')) {
      size_t end = i + 1;
      while (end < literal.size() && (std::isalnum(static_cast<unsigned char>(literal[end])) || literal[end] == '.' ||
                                      literal[end] == '-' || literal[end] == '+'))
        ++end;
      const size_t colon = SkipBlanks(literal, end);
      if (colon < literal.size() && literal[colon] == ':') {
        out += '"';
        out.append(literal.substr(i, end - i));
        out += '"';
        // Resuming at the end of the number means the colon is copied on the next pass;
        // keyMayFollow is cleared, so the value after the colon is not taken for a key.
        i = end - 1;
        keyMayFollow = false;
        continue;
      }
    }
    if (c == '"' || c == '\'') quote = c;
    // Any other character outside strings, including ':' and '[', ends the chance of a key until
    // the next '{' or ','.
    keyMayFollow = c == '{' || c == ',';
    out += c;
  }
  return out;
}

ItemPageOffer ReadItemPage(std::string_view page, const std::string& offerId) {
  ItemPageOffer result;
  // A sure robot check ends the read before any search. A weak sign only decides the kind when no
  // data can be read; a page with weak signs and readable data is still an Offer.
  const text::RobotSign sign = text::RobotCheckSign(page);
  if (sign == text::RobotSign::Sure) {
    result.kind = PageKind::RobotCheck;
    return result;
  }
  std::string_view literal = InitDataLiteral(page);
  if (literal.empty()) literal = ContextLiteral(page);
  PageFields fields;
  // Only a literal that strict JSON refuses is rewritten: most pages need no
  // second pass.
  const bool read = !literal.empty() && (fields.Parse(literal) || fields.Parse(QuoteBareNumberKeys(literal)));
  if (!read) {
    // Script names of the check on a page without the data: the check.
    result.kind = sign == text::RobotSign::Weak ? PageKind::RobotCheck : PageKind::NoData;
    return result;
  }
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
  // Only the first "offer_details" is looked at: if no '=' follows it, the reply is treated as
  // having no content.
  const size_t name = reply.find("offer_details");
  if (name == std::string_view::npos) return std::nullopt;
  size_t p = SkipBlanks(reply, name + std::string_view("offer_details").size());
  if (p >= reply.size() || reply[p] != '=') return std::nullopt;
  p = SkipBlanks(reply, p + 1);
  const std::string_view literal = p < reply.size() ? TakeLiteral(reply.substr(p)) : std::string_view();
  if (literal.empty()) return std::nullopt;
  // Parsing does not throw on a malformed literal; the discarded value it returns is not an
  // object, so Member gives nullptr and the result is empty.
  const Json details = Json::parse(literal, nullptr, false);
  const Json* content = Member(&details, "content");
  if (!content || !content->is_string() || content->get_ref<const std::string&>().empty()) return std::nullopt;
  return content->get<std::string>();
}

}  // namespace varnel::copy
