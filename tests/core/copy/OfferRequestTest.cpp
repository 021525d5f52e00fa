// Signing and the offer address.

#include <gtest/gtest.h>

#include "core/copy/OfferRequest.h"

namespace varnel::copy {
namespace {

TEST(OfferRequest, SignatureIsHmacSha1) {
  // RFC 2202 cases: a short key, and a key longer than one block.
  EXPECT_EQ(ComputeSignature("Jefe", "what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  std::string longKey;
  for (int i = 0; i < 80; ++i) longKey += "\u00aa";  // one byte 0xAA per character
  EXPECT_EQ(ComputeSignature(longKey, "Test Using Larger Than Block-Size Key - Hash Key First"),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  // The message is signed by the low byte of each code point too: U+013F is "?".
  EXPECT_EQ(ComputeSignature("Jefe", "what do ya want for nothing\u013f"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(ComputeSignature("", "").size(), 40u);
}

TEST(OfferRequest, FieldListIsExact) {
  EXPECT_EQ(kOfferReturnFields.size(), 468u);
  EXPECT_EQ(kOfferReturnFields.substr(0, 17), "offerId,isPrivate");
  EXPECT_NE(kOfferReturnFields.find(",postCategryId,"), std::string_view::npos);
  EXPECT_EQ(kOfferReturnFields.substr(kOfferReturnFields.size() - 8), ",skuPics");
}

TEST(OfferRequest, AddressAndSignedMessage) {
  const preset::ApiCredential credential{"k", "secret"};
  const std::string fields(kOfferReturnFields);
  const std::string message = OfferSignatureMessage("123", "k");
  EXPECT_EQ(message, "param2/1/cn.alibaba.open/offer.get/k_aop_responseFormatofferId123returnFields" + fields);

  std::string signature = ComputeSignature("secret", message);
  for (char& c : signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(BuildOfferUrl("123", credential, "127.0.0.1:8080"),
            "http://127.0.0.1:8080/openapi/param2/1/cn.alibaba.open/offer.get/k?offerId=123&returnFields=" + fields +
                "&_aop_responseFormat&_aop_signature=" + signature);
  EXPECT_EQ(signature.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace varnel::copy
