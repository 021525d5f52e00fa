// The offer read from today's item pages: both wrappers of the embedded data,
// bare number keys, the description script, and the pages that give no offer.

#include <gtest/gtest.h>

#include <string>

#include "core/copy/ItemPage.h"

namespace varnel::copy {
namespace {

// The first wrapper: modules keyed by number strings, the fields spread over
// them, attributes in the attribute module, one SKU property.
const std::string kInitDataPage = R"(<html><head><title>纽扣 - 阿里巴巴</title>
<script>if (window.__INIT_DATA) { console.log("{"); }</script>
<script>window.__INIT_DATA={"data":{"1377":{"componentType":"@ali/tdmod-od-pc-attribute-new","data":[
{"fid":1200,"name":"结构","value":"有脚纽扣"},{"fid":22,"name":"材质","value":"玉\"石"}]},
"1378":{"componentType":"@ali/tdmod-od-pc-offer-description","data":{"detailUrl":"https://desc.example/1"}},
"1379":{"componentType":"@ali/tdmod-od-gyp-pc-main-pic","data":{"subject":"主图标题","offerImgList":["https://img/1.jpg","https://img/2.jpg"]}},
"1380":{"componentType":"@ali/tdmod-od-pc-offer-logistics","data":{"unitWeight":0.002,"note":"a } in a string"}}},
"globalData":{"tempModel":{"offerTitle":"纽扣*扁珠","offerUnit":"粒","postCategoryId":10160},
"orderParamModel":{"orderParam":{"canBookedAmount":154086815,"skuParam":{"skuPriceType":"skuPrice",
"skuRangePrices":[{"price":"0.55","beginAmount":"10"}]}}},
"skuModel":{"skuProps":[{"fid":1236,"prop":"规格型号","value":[{"imageUrl":"https://img/a.jpg","name":"粉10MM"},{"name":"蓝10MM"}]}],
"skuInfoMap":{"蓝10MM":{"specId":"s2","discountPrice":"0.60","canBookCount":7,"saleCount":1},
"粉10MM":{"specId":"s1","price":"0.55","canBookCount":3,"saleCount":0}}}}};
</script></head><body></body></html>)";

// The second wrapper: the object handed to a function, with bare number keys,
// two SKU properties (colour, fid 3216, with pictures) and featureAttributes.
const std::string kContextPage = R"(<html><head><title>休闲裤 - 阿里巴巴</title></head><body>
<script>window.context=(function(b,d){var c=d.module||{};return c})(window.contextPath, {"result":{"data":{
"gallery":{"fields":{"subject":"休闲裤男","offerImgList":["https://img/p.jpg"]}},
"shippingServices":{"fields":{"unitWeight":0,"skuWeight":{6065759283227:0.4, 6065759283228 :0.4},"sizes":[1,2]}},
"description":{"fields":{"detailUrl":"https://desc.example/2"}},
"Root":{"fields":{"dataJson":{"tempModel":{"offerUnit":"条","postCategoryId":1031890},
"orderParamModel":{"orderParam":{"canBookedAmount":23997,"skuParam":{"skuPriceType":"rangePrice",
"skuRangePrices":[{"price":"18.00","beginAmount":"1"},{"price":"17.00","beginAmount":"50"}]}}},
"featureAttributes":[{"fid":100000691,"name":"货源类别","value":"现货"}],
"skuModel":{"skuProps":[{"fid":3216,"prop":"颜色","value":[{"imageUrl":"https://img/black.jpg","name":"黑色"}]},
{"fid":450,"prop":"尺码","value":[{"name":"M"},{"name":"L"}]}],
"skuInfoMap":{"黑色&gt;L":{"specId":"bl","canBookCount":2000,"saleCount":0},
"黑色&gt;M":{"specId":"bm","canBookCount":1999,"saleCount":5}}}}}}}}});
</script></body></html>)";

// The page holds an earlier script that only mentions __INIT_DATA and prints a brace, a quote
// escaped inside an attribute value and a "}" inside a string. The record still comes from the
// assignment's full literal.
TEST(ItemPageTest, InitDataWrapperGivesTheRecord) {
  const ItemPageOffer page = ReadItemPage(kInitDataPage, "775610063728");
  ASSERT_EQ(page.kind, PageKind::Offer);
  const OfferRecord& r = page.record;
  EXPECT_EQ(r.offerId, "775610063728");
  EXPECT_EQ(r.subject, "纽扣 扁珠");  // offerTitle first, cleaned
  ASSERT_TRUE(r.gallery);
  EXPECT_EQ(*r.gallery, (std::vector<std::string>{"https://img/1.jpg", "https://img/2.jpg"}));
  // The one ladder step, starting at 10 with price 0.55, gives "10,,0.55;", and its price also
  // fills the retail price.
  EXPECT_EQ(r.priceRangesText, "10,,0.55;");
  EXPECT_EQ(r.retailPrice, "0.55");
  // canBookedAmount fills both the amount and the amount on sale.
  EXPECT_EQ(r.amount, "154086815");
  EXPECT_EQ(r.amountOnSale, "154086815");
  EXPECT_EQ(r.productUnitWeight, "0.002");
  EXPECT_EQ(r.postCategryId, "10160");
  // The skuPriceType "skuPrice" gives the flag "1".
  EXPECT_EQ(r.skuTradeFlag, "1");
  // The attribute module's pairs come in module order, with 玉"石's quote doubled, followed by the
  // fixed keys 4341, 1459 and 8021.
  EXPECT_EQ(r.featureText,
            R"({""1200"":""有脚纽扣"",""22"":""玉""石"",""4341"":""10,,0.55;"",""1459"":""粒"",""8021"":""0.55""})");
  // The entries follow the property's value order (粉 before 蓝), not the map's order. s2 has only
  // discountPrice, so 0.60 fills both its price and its retail price.
  EXPECT_EQ(r.skuText,
            R"([{""specAttributes"":{""1236"":""粉10MM""},""specId"":""s1"",""price"":0.55,""retailPrice"":0.55,)"
            R"(""amountOnSale"":3,""saleCount"":0},)"
            R"({""specAttributes"":{""1236"":""蓝10MM""},""specId"":""s2"",""price"":0.60,""retailPrice"":0.60,)"
            R"(""amountOnSale"":7,""saleCount"":1},])");
  EXPECT_EQ(r.skuPicsText, R"({""3216"":[]})");  // pictures only of the colour property
  // There are no skus of the Taobao kind, so only the closing ';' is written.
  EXPECT_EQ(r.skuPropsText, ";");
  // The page has no source for these fields, so they stay empty.
  EXPECT_TRUE(r.sendGoodsId.empty() && r.freightTemplateId.empty() && r.termOfferProcess.empty());
  EXPECT_EQ(page.detailUrl, "https://desc.example/1");
}

// The literal is the argument of a function call and uses unquoted number keys in skuWeight. The
// SKU map keys join the property values with "&gt;", as in "黑色&gt;M". These entries carry no
// price, so both prices print 0.0000.
TEST(ItemPageTest, ContextWrapperWithBareNumberKeysGivesTheRecord) {
  const ItemPageOffer page = ReadItemPage(kContextPage, "963863008803");
  ASSERT_EQ(page.kind, PageKind::Offer);
  const OfferRecord& r = page.record;
  EXPECT_EQ(r.subject, "休闲裤男");  // no offerTitle: the main picture's subject
  EXPECT_EQ(*r.gallery, std::vector<std::string>{"https://img/p.jpg"});
  EXPECT_EQ(r.priceRangesText, "1,,18.00;50,,17.00;");
  EXPECT_EQ(r.retailPrice, "18.00");
  EXPECT_EQ(r.amount, "23997");
  // A unitWeight of 0 is kept as "0", not left empty.
  EXPECT_EQ(r.productUnitWeight, "0");
  EXPECT_EQ(r.postCategryId, "1031890");
  // The skuPriceType "rangePrice" gives the flag "0".
  EXPECT_EQ(r.skuTradeFlag, "0");
  // Here the attributes come from featureAttributes instead of an attribute module.
  EXPECT_EQ(r.featureText.rfind(R"({""100000691"":""现货"",""4341"":)", 0), 0u) << r.featureText;
  // Two properties: one entry per pair the map knows, in property order.
  EXPECT_EQ(r.skuText, R"([{""specAttributes"":{""3216"":""黑色"",""450"":""M""},""specId"":""bm"",""price"":0.0000,)"
                       R"(""retailPrice"":0.0000,""amountOnSale"":1999,""saleCount"":5},)"
                       R"({""specAttributes"":{""3216"":""黑色"",""450"":""L""},""specId"":""bl"",""price"":0.0000,)"
                       R"(""retailPrice"":0.0000,""amountOnSale"":2000,""saleCount"":0},])");
  // Only the colour value that has an imageUrl yields a picture; the size values add nothing.
  EXPECT_EQ(r.skuPicsText, R"({""3216"":[{""黑色"":""https://img/black.jpg""},]})");
  EXPECT_EQ(page.detailUrl, "https://desc.example/2");
}

// Bare number keys, including negative and decimal ones, are quoted, and a space before the colon
// is kept. The same patterns inside strings, even after an escaped quote, stay as they are.
TEST(ItemPageTest, BareNumberKeysAreQuotedOutsideStringsOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"w":{6065759283227:0.4,12 :1}})", R"({"w":{"6065759283227":0.4,"12" :1}})"},
      {R"({"a":[1,2,{3:4}]})", R"({"a":[1,2,{"3":4}]})"},
      {R"({"s":"{5:6}","t":"\"{7:8"})", R"({"s":"{5:6}","t":"\"{7:8"})"},
      {R"({-1:0, 2.5:1})", R"({"-1":0, "2.5":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteBareNumberKeys(c.in), c.out) << c.in;
  // TakeLiteral returns the balanced object from the start of the text, skipping a brace inside a
  // string and leaving the tail behind. An object that is never closed gives "".
  EXPECT_EQ(TakeLiteral(R"({"a":"}"}, tail)"), R"({"a":"}"})");
  EXPECT_EQ(TakeLiteral(R"({"a":[)"), "");
}

// The check's markers count only when no data can be read: the same marker in front of a full data
// page still yields an offer.
TEST(ItemPageTest, PagesWithoutAnOffer) {
  EXPECT_EQ(ReadItemPage("<html><title>验证码拦截</title><div id=\"nc_1_wrapper\"></div></html>", "1").kind,
            PageKind::RobotCheck);
  // The check's script names on a page without data: the check.
  EXPECT_EQ(ReadItemPage("<script src=\"//g.alicdn.com/punish/x.js\"></script>", "1").kind, PageKind::RobotCheck);
  EXPECT_EQ(ReadItemPage("<html><title>纽扣</title><p>nothing here</p></html>", "1").kind, PageKind::NoData);
  // A literal cut short, or not an object, is no data either.
  EXPECT_EQ(ReadItemPage("<script>window.__INIT_DATA={\"data\":{</script>", "1").kind, PageKind::NoData);
  EXPECT_EQ(ReadItemPage("<script>window.__INIT_DATA={\"data\" 1}</script>", "1").kind, PageKind::NoData);
  // The same data behind the check's script names is an offer.
  EXPECT_EQ(ReadItemPage("<script src=\"punish.js\"></script>" + kInitDataPage, "1").kind, PageKind::Offer);
}

// The content string is unescaped, so \/ and \" come back as / and ". Spaces around = are allowed.
// An empty or missing reply, missing content, empty content, a non-string value or an unclosed
// object all give nullopt.
TEST(ItemPageTest, DescriptionScript) {
  EXPECT_EQ(DescriptionScriptContent(R"(var offer_details={"content":"<p>好 \"货\"<\/p>"};)"),
            std::optional<std::string>("<p>好 \"货\"</p>"));
  EXPECT_EQ(DescriptionScriptContent("var offer_details = {\"content\":\"x\"};\n"), std::optional<std::string>("x"));
  for (const char* reply :
       {"", "var offer_details={};", R"(var offer_details={"content":""};)", R"(var offer_details={"content":12};)",
        "<html>404</html>", R"(var offer_details={"content":"x")"})
    EXPECT_EQ(DescriptionScriptContent(reply), std::nullopt) << reply;
}

// An address is kept only when its host equals the given host, ignoring case. Every other address,
// whether empty, a file address, another host or a host that merely begins with the given one, is
// replaced by an address built from the row's fourth field.
TEST(ItemPageTest, ItemPageAddress) {
  const std::string host = "detail.1688.com";
  auto row = [](const std::string& address) { return ports::ItemRow{"n", "1", address, "42"}; };
  EXPECT_EQ(ItemPageAddress(row("https://detail.1688.com/offer/42.html?spm=a"), host),
            "https://detail.1688.com/offer/42.html?spm=a");
  EXPECT_EQ(ItemPageAddress(row("http://DETAIL.1688.com/offer/42.html"), host), "http://DETAIL.1688.com/offer/42.html");
  for (const char* other : {"http://shop.1688.com/page/offerlist.htm", "http://evil.example/offer/42.html",
                            "file:///etc/passwd", "", "http://detail.1688.com.evil.example/offer/42.html"})
    EXPECT_EQ(ItemPageAddress(row(other), host), "http://detail.1688.com/offer/42.html") << other;
}

}  // namespace
}  // namespace varnel::copy
