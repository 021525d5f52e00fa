#pragma once
// The signed offer request of the marketplace's open API: the operation
// cn.alibaba.open/offer.get of the gateway's "param2" protocol, version 1, a
// plain GET signed with HMAC-SHA1 under one credential of the pool.

#include <string>
#include <string_view>

#include "core/preset/CredentialPool.h"

namespace varnel::copy {

struct WorkerContext;
class RunContext;

// The wanted fields, 39 names in a fixed order ("postCategryId" is spelled so).
inline constexpr std::string_view kOfferReturnFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,"
    "memberId,subject,details,qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,"
    "tradingType,isSupportMix,unit,priceUnit,amount,amountOnSale,saledCount,retailPrice,unitPrice,"
    "priceRanges,termOfferProcess,freightTemplateId,sendGoodsId,productUnitWeight,freightType,"
    "isSkuOffer,isSkuTradeSupported,skuArray,gmtCreate,gmtModified,gmtLastRepost,gmtApproved,"
    "gmtExpire,skuPics";

inline constexpr std::string_view kOfferApiPath = "param2/1/cn.alibaba.open/offer.get/";

// HMAC-SHA1 of `message` under `secret` as 40 lower-case hex digits. Key and
// message enter one byte per character: the low 8 bits of each code point.
std::string ComputeSignature(std::string_view secret, std::string_view message);

// The text that is signed for one offer and credential.
std::string OfferSignatureMessage(std::string_view offerId, std::string_view appKey);

// The complete signed request address on `gatewayHost`. Nothing in it is
// percent-encoded; the signature is upper-case hex.
std::string BuildOfferUrl(std::string_view offerId, const preset::ApiCredential& credential,
                          std::string_view gatewayHost);

// Requests the offer for the worker's row number `rowNumber`, rotating through
// the credential pool on error replies, and leaves the parsed reply in the
// worker's document. Success or failure shows in what the document holds.
void FetchOffer(RunContext& run, WorkerContext& worker, int rowNumber, const std::string& offerId);

}  // namespace varnel::copy
