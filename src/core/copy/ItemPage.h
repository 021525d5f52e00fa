#pragma once
// The offer as today's item page carries it. The page holds its data in a
// script, in one of two wrappers: `window.__INIT_DATA=` followed by an object
// whose modules carry the fields, or `window.context=(function…)(
// window.contextPath, {…})`. The second is no strict JSON: some object keys
// are bare numbers ({6065759283227:0.4}). The literal is taken whole (a
// scanner that respects strings finds its end), its bare number keys are
// quoted, and it is parsed strictly; the fields are then found by their names
// wherever the wrapper puts them. The description is one request away: a
// script `var offer_details={"content":"…"};`.

#include <optional>
#include <string>
#include <string_view>

#include "core/copy/OfferRecord.h"
#include "core/ports/ItemRow.h"

namespace varnel::copy {

// What an item page is made of.
enum class PageKind {
  Offer,       // the embedded data was read
  RobotCheck,  // the marketplace's robot check stands in its place
  NoData,      // a page without embedded data (or data that cannot be read)
};

struct ItemPageOffer {
  PageKind kind = PageKind::NoData;
  // For PageKind::Offer: every field the page gives, for either package
  // (record.gallery set, record.description empty).
  OfferRecord record;
  // The description script's address; empty when the page names none.
  std::string detailUrl;
};

// Reads the offer `offerId` out of `page`, the item page's text (UTF-8).
ItemPageOffer ReadItemPage(std::string_view page, const std::string& offerId);

// The item page to read for `row`: the row's own address when it is an item
// page (/offer/<ID>.html) of `detailHost`, else http://<detailHost>/offer/<ID>.html.
std::string ItemPageAddress(const ports::ItemRow& row, const std::string& detailHost);

// The description markup in the reply of the description script; nothing
// when the reply holds no content (no assignment, no "content" text, or an
// empty one).
std::optional<std::string> DescriptionScriptContent(std::string_view reply);

// The object literal that begins at `text[0]` ('{' or '['), up to its closing
// bracket; empty when it does not close. Brackets inside strings (double or
// single quoted) do not count.
std::string_view TakeLiteral(std::string_view text);

// `literal` with every object key that is a bare number quoted, so that a
// strict JSON parser reads it. Numbers elsewhere, and everything inside
// strings, stay as they are.
std::string QuoteBareNumberKeys(std::string_view literal);

}  // namespace varnel::copy
