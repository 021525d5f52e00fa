#pragma once
// One offer as the package needs it, read by path from the reply of the open
// API. Texts meant for quoted package fields that are built here (the
// attribute, SKU and SKU-picture texts) carry every double quote doubled.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/CopyOptions.h"

namespace varnel::pathdoc {
class PathDocument;
}

namespace varnel::copy {

// Where every offer field lies in the reply.
inline constexpr std::string_view kOfferPath = "rsp/Responses/Response/Result/result/toReturn/";

struct OfferRecord {
  std::string offerId;            // the ID the request was made for
  std::string subject;            // title, cleaned; as read (quotes not doubled)
  std::string amount;             // supply quantity
  std::string productUnitWeight;  // unit weight
  // Business Assistant package
  std::string featureText;      // attribute object text (quotes doubled)
  std::string priceRangesText;  // price ladder "start,,price;..." (as read)
  std::string skuText;          // SKU list text (quotes doubled)
  std::string skuPicsText;      // SKU picture text (quotes doubled)
  std::string amountOnSale;
  std::string postCategryId;
  std::string sendGoodsId;
  std::string freightTemplateId;
  std::string termOfferProcess;
  std::string skuTradeFlag;  // "1" when isSkuTradeSupported is exactly "true"
  // Taobao Assistant package
  std::string skuPropsText;  // "price:quantity:outer_id:properties;...;" (as read)
  std::string retailPrice;
  // Filled later by the description and main-picture steps.
  std::string description;  // cleaned markup (quotes doubled)
  // The description is known to be valid UTF-8 (read from a reply, whose
  // text is UTF-8 once loaded), so its picture search need not check it.
  bool descriptionValidUtf8 = false;
  std::string mainImagesText;  // "name:1:index:|;" per picture
  // The gallery's addresses when the offer came from its item page; absent for
  // the open API's reply, whose imageList elements the picture steps read.
  std::optional<std::vector<std::string>> gallery;
};

// Reads the record for package `type` out of `document`, consuming the
// repeated elements it reads (feature, price range, SKU and SKU-picture
// elements). The details and imageList elements stay for later steps.
OfferRecord ExtractOffer(pathdoc::PathDocument& document, settings::PackageType type, const std::string& offerId);

// The package writes some fields without quotes (quantities, weights, prices,
// category, address, template and offer IDs, the price ladder's numbers), so
// each of them must be a number or empty: a separator, quote or line break in
// one would shift or split the row. Spaces around a number are dropped from
// the record; the offer ID (num_id) need only be free of separators, quotes
// and line breaks. The name of the first field that does not fit is
// returned (as the reply names it), empty when every one fits.
std::string UnfitNumberField(OfferRecord& record, settings::PackageType type);

// The subject as a package holds it: entities and characters that a shop
// assistant or a file name cannot take replaced.
std::string CleanSubject(std::string subject);

// Every double quote doubled, for text that goes inside a quoted field.
std::string DoubleQuotes(std::string_view text);

}  // namespace varnel::copy
