// The preset document and the open-API gateway: credentials come back through
// the client's rebuild rule, signatures are checked, failures are error
// documents with a msg child.

#include "market-sim/MarketSim.h"
#include "SimSuite.h"
#include "SimClient.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>

using simtest::Fetch;

namespace {

// The same constant feeds both the signed message and the query string in OfferUrl, so the two
// texts always match character for character.
const char kReturnFields[] =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,memberId,subject,"
    "details,qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,tradingType,isSupportMix,unit,"
    "priceUnit,amount,amountOnSale,saledCount,retailPrice,unitPrice,priceRanges,termOfferProcess,"
    "freightTemplateId,sendGoodsId,productUnitWeight,freightType,isSkuOffer,isSkuTradeSupported,skuArray,"
    "gmtCreate,gmtModified,gmtLastRepost,gmtApproved,gmtExpire,skuPics";

// An app key and the secret that serves as its HMAC key.
struct Credential {
  std::string key, secret;
};
// The sample data set's credentials, in document order.
const Credential kCredentials[] = {{"7654321", "a1b2c3d4e5"}, {"2468013", "QwErTy1234"}, {"1357924", "zx9cv8bn7m"}};

// Computes HMAC-SHA1 of message under key and writes each digest byte as two uppercase hex digits;
// SHA-1's 20 bytes give 40 characters, and the 3-byte buffer holds the two digits plus snprintf's
// terminating NUL.
std::string HmacHexUpper(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), digest, &length);
  std::string out;
  char hex[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", digest[i]);
    out += hex;
  }
  return out;
}

// The offer request as the client builds it.
std::string OfferUrl(const std::string& base, const Credential& c, const std::string& offerId,
                     const std::string& signingSecret) {
  // The signed text is the path after /openapi/ followed by each parameter name glued to its
  // value, with no separators, in ascending byte order (_aop_responseFormat, offerId,
  // returnFields). For key 7654321 and offer 520100002, the text after the path reads
  // _aop_responseFormatofferId520100002returnFields and then the field list.
  std::string message = "param2/1/cn.alibaba.open/offer.get/" + c.key + "_aop_responseFormatofferId" + offerId +
                        "returnFields" + kReturnFields;
  // _aop_responseFormat is sent with no value, matching its empty value in the signed text. The
  // signature uses signingSecret rather than c.secret, so a test can claim one key while signing
  // with another secret.
  return base + "/openapi/param2/1/cn.alibaba.open/offer.get/" + c.key + "?offerId=" + offerId +
         "&returnFields=" + kReturnFields +
         "&_aop_responseFormat&_aop_signature=" + HmacHexUpper(signingSecret, message);
}

// Returns the text of the root's msg child. It returns empty when the body does not parse or when
// the root has no msg child, because pugixml's text of a null node is an empty string.
std::string ErrorMessage(const std::string& body) {
  pugi::xml_document doc;
  if (!doc.load_string(body.c_str())) return {};
  return doc.document_element().child("msg").text().get();
}

using GatewayTest = varnel::support::FreshSim;

TEST_F(GatewayTest, CorrectlySignedRequestGetsTheOffer) {
  // The first key, signed with its own secret.
  auto reply = Fetch(OfferUrl(sim->BaseUrl(), kCredentials[0], "520100002", kCredentials[0].secret));
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 200);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(reply.body.c_str())) << reply.body;
  auto offer = doc.select_node("/rsp/Responses/Response/Result/result/toReturn").node();
  ASSERT_TRUE(offer);
  // A success document has no msg under the root, so ErrorMessage would return empty for it.
  EXPECT_TRUE(doc.document_element().child("msg").empty());
  EXPECT_STREQ(offer.child_value("subject"), "纯棉短袖T恤 男女同款");
  EXPECT_STREQ(offer.child("retailPrice").child_value("amount"), "19.90");
  EXPECT_STREQ(offer.child_value("isSkuTradeSupported"), "true");
  // Two price ranges and two SKUs without children, one with an empty price.
  EXPECT_EQ(std::distance(offer.children("priceRanges").begin(), offer.children("priceRanges").end()), 3);
  // child() returns the first skuArray; next_sibling below reaches the second, whose price is
  // present but empty.
  auto sku = offer.child("skuArray");
  EXPECT_STREQ(sku.child_value("price"), "11.50");
  EXPECT_FALSE(std::string(sku.child_value("saleCount")).empty());
  EXPECT_STREQ(sku.next_sibling("skuArray").child_value("price"), "");
  // The description is escaped HTML whose pictures point at this server.
  std::string details = offer.child_value("details");
  // After parsing, details holds plain HTML. The raw body, checked next, holds the same HTML
  // escaped, so it travels as text rather than as elements.
  EXPECT_NE(details.find("<img src=\"" + sim->BaseUrl() + "/img/tee-desc.png\">"), std::string::npos) << details;
  EXPECT_NE(reply.body.find("&lt;img src=&quot;"), std::string::npos);
  EXPECT_STREQ(offer.child("imageList").child_value("originalImageURI"), (sim->BaseUrl() + "/img/tee-1.jpg").c_str());
}

TEST_F(GatewayTest, RichOfferCarriesSkuChildrenSkuPicsAndPictureAddresses) {
  auto reply = Fetch(OfferUrl(sim->BaseUrl(), kCredentials[2], "520100001", kCredentials[2].secret));
  ASSERT_EQ(reply.status, 200);
  // Every check runs on the raw text, so each piece is written as it appears on the wire. Raw
  // A&amp;amp;B parses to the text A&amp;B, so the subject is escaped twice. The raw text also
  // shows names such as <3216> that XML does not allow as element names.
  const std::string& x = reply.body;
  for (const char* piece :
       {"<skuArray><fid>3216</fid><value>红</value><children><fid>450</fid><value>S</value>", "<skuPics><3216><红>",
        "<productFeatureList><fid>1</fid><value>红色</value>", "<range>≥100</range><price>9.8</price>",
        "<subject>2015秋季新款韩版修身连衣裙 A&amp;amp;B|C?</subject>", "&amp;ldquo;", "&amp;nbsp;", ".jpg_.webp&quot;",
        "https://127.0.0.1:", "/img/中文/图片.jpg", "background=&quot;"})
    EXPECT_NE(x.find(piece), std::string::npos) << piece;
  // A child with an empty price.
  EXPECT_NE(x.find("<value>S</value><specId>520100001s3</specId><price></price>"), std::string::npos);
}

TEST_F(GatewayTest, TaobaoStyleOfferCarriesItsSkus) {
  auto reply = Fetch(OfferUrl(sim->BaseUrl(), kCredentials[0], "520300001", kCredentials[0].secret));
  ASSERT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<item_get_response><item><num_iid>520300001</num_iid><skus><sku><price>9.90</price>"
                            "<quantity>100</quantity><outer_id>CUP-W</outer_id><properties>1627207:28320</properties>"),
            std::string::npos)
      << reply.body;
  // The item_get_response block sits in the same reply that still carries the toReturn element.
  EXPECT_NE(reply.body.find("<toReturn>"), std::string::npos);
}

// Each case must still parse as XML with a non-empty msg and must carry no subject. Only the
// transfer result is asserted, not the HTTP status.
TEST_F(GatewayTest, FailuresAnswerAnErrorDocumentWithAMessage) {
  const std::string base = sim->BaseUrl();
  struct Case {
    const char* what;
    // The unknown key is signed correctly with a known secret, so only the key is wrong. The
    // unsigned case also omits returnFields and _aop_responseFormat.
    std::string url;
  } cases[] = {
      {"wrong secret", OfferUrl(base, kCredentials[0], "520100002", "wrongsecre")},
      {"another key's secret", OfferUrl(base, kCredentials[0], "520100002", kCredentials[1].secret)},
      {"unknown key", OfferUrl(base, {"9999999", "a1b2c3d4e5"}, "520100002", "a1b2c3d4e5")},
      {"unknown offer", OfferUrl(base, kCredentials[0], "1", kCredentials[0].secret)},
      {"failing for this key", OfferUrl(base, kCredentials[1], "520500001", kCredentials[1].secret)},
      {"always failing", OfferUrl(base, kCredentials[0], "520500002", kCredentials[0].secret)},
      {"no signature", base + "/openapi/param2/1/cn.alibaba.open/offer.get/7654321?offerId=520100002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = Fetch(c.url);
    ASSERT_EQ(reply.code, CURLE_OK) << c.what;
    EXPECT_FALSE(ErrorMessage(reply.body).empty()) << c.what << "\n" << reply.body;
    EXPECT_EQ(reply.body.find("<subject>"), std::string::npos) << c.what;
  }
  // The offer failing for one key is served to the others.
  auto good = Fetch(OfferUrl(base, kCredentials[2], "520500001", kCredentials[2].secret));
  // Offer 520500001 fails only for the second key; the third key gets it as a normal offer.
  EXPECT_TRUE(ErrorMessage(good.body).empty());
  EXPECT_NE(good.body.find("<subject>"), std::string::npos);
}

TEST_F(GatewayTest, FaultOfferIdsAnswerOversizedOrSlowReplies) {
  const std::string base = sim->BaseUrl();
  // An announced 3 MiB reply and a chunked one, both an offer a client can read.
  for (const char* id : {"fault-big-3", "fault-bigchunked-3"}) {
    // Each fault ID is still signed correctly and requested like any offer.
    auto reply = Fetch(OfferUrl(base, kCredentials[0], id, kCredentials[0].secret));
    ASSERT_EQ(reply.code, CURLE_OK) << id;
    // 3u << 20 is 3145728 bytes; the body must be larger than that but by less than 1000 bytes.
    EXPECT_GT(reply.body.size(), 3u << 20) << id;
    EXPECT_LT(reply.body.size(), (3u << 20) + 1000) << id;
    // Only fault-big-3 announces a Content-Length; the chunked variant must arrive without one.
    EXPECT_EQ(reply.headers.find("Content-Length:") != std::string::npos, std::string(id) == "fault-big-3") << id;
    pugi::xml_document doc;
    // load_buffer takes the explicit size instead of relying on a terminating NUL in the 3 MiB
    // body.
    ASSERT_TRUE(doc.load_buffer(reply.body.data(), reply.body.size())) << id;
    auto offer = doc.select_node("/rsp/Responses/Response/Result/result/toReturn").node();
    EXPECT_STREQ(offer.child_value("subject"), id);
    // details begins with a repeating 0123456789abcdef run; its first 20 characters are checked.
    EXPECT_EQ(std::string(offer.child_value("details")).substr(0, 20), "0123456789abcdef0123");
  }
  // A dripped reply arrives whole, slowly.
  auto dripped = Fetch(OfferUrl(base, kCredentials[0], "fault-drip-0", kCredentials[0].secret));
  // With the default 10000 ms timeout, fault-drip-0 completes.
  ASSERT_EQ(dripped.code, CURLE_OK);
  EXPECT_NE(dripped.body.find("<subject>fault-drip-0</subject>"), std::string::npos);
  simtest::FetchOptions patient;
  patient.timeoutMs = 300;
  // With only 300 ms allowed, fault-drip-100 times out after fewer than 10 body bytes have
  // arrived.
  auto slow = Fetch(OfferUrl(base, kCredentials[0], "fault-drip-100", kCredentials[0].secret), patient);
  EXPECT_EQ(slow.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(slow.body.size(), 10u);
  // A fault offer still needs a good signature.
  EXPECT_FALSE(ErrorMessage(Fetch(OfferUrl(base, kCredentials[0], "fault-big-3", "wrongsecre")).body).empty());
}

// The client's rule: key = last (8 - S) + first (S - 1) characters, secret =
// last (10 - S) + first S characters of the stored values.
std::string Tail(const std::string& s, int n) {
  // Returns the last n characters, the whole string when n exceeds its length, and empty for n <=
  // 0. With shift 3, a stored secret "XYZ0123456" gives Tail(b, 7) + Head(b, 3) = "0123456" +
  // "XYZ" = "0123456XYZ".
  return n <= 0 ? "" : s.substr(s.size() - std::min<size_t>(n, s.size()));
}
std::string Head(const std::string& s, int n) { return n <= 0 ? "" : s.substr(0, std::min<size_t>(n, s.size())); }

// Starts a separate sim for each shift in the accepted range 1 to 8. Shift 8 makes the key's tail
// part Tail(a, 0), so the key is simply its first 7 characters; shift 1 makes the secret Tail(b,
// 9) + Head(b, 1).
TEST(PresetDocument, RebuildsToTheCredentialsForEveryShift) {
  for (int shift : {3, 5, 1, 8}) {
    marketsim::SimOptions options;
    options.dataDir = VARNEL_SIM_DATA_DIR;
    options.shift = shift;
    marketsim::MarketSim sim(options);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    auto reply = Fetch(sim.BaseUrl() + "/logo.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(reply.body.c_str()));
    std::vector<Credential> rebuilt;
    // Children are read in document order, so the i-th child is compared against the i-th entry of
    // kCredentials.
    for (auto child : doc.document_element().children()) {
      std::string a = child.attribute("appkey").value(), b = child.attribute("appsecret").value();
      // rebuilt.size() is the index of the child being read, because it is checked before
      // push_back. The raw reply must not contain that credential's plain secret anywhere.
      EXPECT_EQ(reply.body.find(kCredentials[rebuilt.size()].secret), std::string::npos) << "stored in the clear";
      rebuilt.push_back({Tail(a, 8 - shift) + Head(a, shift - 1), Tail(b, 10 - shift) + Head(b, shift)});
    }
    ASSERT_EQ(rebuilt.size(), 3u) << "shift " << shift;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rebuilt[i].key, kCredentials[i].key) << "shift " << shift;
      EXPECT_EQ(rebuilt[i].secret, kCredentials[i].secret) << "shift " << shift;
    }
  }
}

TEST(PresetDocument, PresetFileIsServedAsItIsAndBadShiftsAreRefused) {
  const std::string file = ::testing::TempDir() + "/preset-test.xml";
  // The bytes include an inner LF and a trailing CR LF, so any re-serialising or line-ending
  // change would fail the byte-for-byte comparison below.
  const std::string bytes = "<r>\n<k appkey=\"x\" appsecret=\"y\"/></r>\r\n";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  marketsim::SimOptions options;
  options.dataDir = VARNEL_SIM_DATA_DIR;
  options.presetFile = file;
  marketsim::MarketSim sim(options);
  ASSERT_TRUE(sim.Start());
  EXPECT_EQ(Fetch(sim.BaseUrl() + "/logo.xml").body, bytes);

  // Shifts just outside 1 to 8 make Start fail and leave a non-empty LastError.
  for (int shift : {0, 9}) {
    marketsim::SimOptions bad;
    bad.dataDir = VARNEL_SIM_DATA_DIR;
    bad.shift = shift;
    marketsim::MarketSim refused(bad);
    EXPECT_FALSE(refused.Start()) << shift;
    EXPECT_FALSE(refused.LastError().empty());
  }
}

}  // namespace
