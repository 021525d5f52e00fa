// Reading the offer record out of a reply.

#include <gtest/gtest.h>

#include "core/copy/OfferRecord.h"
#include "core/pathdoc/PathDocument.h"

namespace varnel::copy {
namespace {

// Wraps the given field elements in the full reply envelope, so they land under the toReturn
// element that the extractor reads; every test here loads its document through this.
std::string Reply(const std::string& fields) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result><toReturn>" + fields +
         "</toReturn></result></Result></Response></Responses></rsp>";
}

// One reply that covers the unusual cases: a subject holding an escaped ampersand, a pipe and a
// question mark; a dash range and a ≥ range; a skuArray with two children next to one with none;
// an empty child price; an empty canBookCount; and two picture groups under 3216.
const char* kAssistantFields =
    "<subject>A&amp;amp;B|C?</subject><amount>100</amount><productUnitWeight>0.5</productUnitWeight>"
    "<productFeatureList><fid>1</fid><value>red</value></productFeatureList>"
    "<priceRanges><range>1-99</range><price>10.5</price></priceRanges>"
    "<priceRanges><range>≥100</range><price>9.8</price></priceRanges>"
    "<unit>件</unit><retailPrice><amount>12</amount></retailPrice>"
    "<skuArray><fid>3216</fid><value>红</value>"
    "<children><fid>450</fid><value>S</value><specId>s1</specId><price>1.5</price><retailPrice>2</retailPrice>"
    "<canBookCount>5</canBookCount><saleCount>1</saleCount></children>"
    "<children><fid>450</fid><value>M</value><specId>s2</specId><price></price>"
    "<canBookCount>6</canBookCount><saleCount>2</saleCount></children></skuArray>"
    "<skuArray><fid>3216</fid><value>蓝</value><specId>s3</specId><price>3</price><retailPrice>4</retailPrice>"
    "<canBookCount></canBookCount><saleCount>3</saleCount></skuArray>"
    "<skuPics><3216><红>http://x/r.jpg</红></3216><3216><蓝>http://x/b.jpg</蓝></3216></skuPics>"
    "<amountOnSale>90</amountOnSale><postCategryId>11</postCategryId><sendGoodsId>22</sendGoodsId>"
    "<freightTemplateId>33</freightTemplateId><termOfferProcess>44</termOfferProcess>"
    "<isSkuTradeSupported>true</isSkuTradeSupported>"
    "<details>&lt;p&gt;d&lt;/p&gt;</details><imageList><originalImageURI>http://x/1.jpg</originalImageURI></imageList>";

// Reads the full reply as the business package and then checks that the reading removes the groups
// it has consumed from the document.
TEST(ExtractOffer, BusinessAssistantRecord) {
  pathdoc::PathDocument document;
  ASSERT_TRUE(document.LoadText(Reply(kAssistantFields), true, true));
  const OfferRecord r = ExtractOffer(document, settings::PackageType::BusinessAssistant, "77");
  EXPECT_EQ(r.offerId, "77");
  // The subject's separator characters each become one space: "A&amp;amp;B|C?" comes out as "A B C
  // ".
  EXPECT_EQ(r.subject, "A B C ");
  EXPECT_EQ(r.amount, "100");
  EXPECT_EQ(r.productUnitWeight, "0.5");
  // Each range gives its start, an empty end and its price, followed by ';': "1-99" keeps 1 and
  // "≥100" keeps 100, so the two ranges make "1,,10.5;100,,9.8;".
  EXPECT_EQ(r.priceRangesText, "1,,10.5;100,,9.8;");
  // The feature pairs come first. Then follow the fixed keys: 4341 holds the price-range text,
  // 1459 the unit and 8021 the retail price's amount. Every quote is doubled, as inside a quoted
  // CSV field.
  EXPECT_EQ(r.featureText,
            "{\"\"1\"\":\"\"red\"\",\"\"4341\"\":\"\"1,,10.5;100,,9.8;\"\",\"\"1459\"\":\"\"件\"\","
            "\"\"8021\"\":\"\"12\"\"}");
  // Each child of a skuArray makes one entry that pairs the parent's fid and value with the
  // child's. The childless skuArray makes one entry of its own. An empty or missing price prints
  // 0.0000, and an empty canBookCount leaves nothing after "amountOnSale":. Every entry, the last
  // one included, ends with a comma.
  EXPECT_EQ(r.skuText,
            "[{\"\"specAttributes\"\":{\"\"3216\"\":\"\"红\"\",\"\"450\"\":\"\"S\"\"},\"\"specId\"\":\"\"s1\"\","
            "\"\"price\"\":1.5,\"\"retailPrice\"\":2,\"\"amountOnSale\"\":5,\"\"saleCount\"\":1},"
            "{\"\"specAttributes\"\":{\"\"3216\"\":\"\"红\"\",\"\"450\"\":\"\"M\"\"},\"\"specId\"\":\"\"s2\"\","
            "\"\"price\"\":0.0000,\"\"retailPrice\"\":0.0000,\"\"amountOnSale\"\":6,\"\"saleCount\"\":2},"
            "{\"\"specAttributes\"\":{\"\"3216\"\":\"\"蓝\"\"},\"\"specId\"\":\"\"s3\"\",\"\"price\"\":3,"
            "\"\"retailPrice\"\":4,\"\"amountOnSale\"\":,\"\"saleCount\"\":3},]");
  // All pictures are gathered under the one key 3216, in document order, each as its name mapped
  // to its address.
  EXPECT_EQ(r.skuPicsText, "{\"\"3216\"\":[{\"\"红\"\":\"\"http://x/r.jpg\"\"},{\"\"蓝\"\":\"\"http://x/b.jpg\"\"},]}");
  EXPECT_EQ(r.amountOnSale, "90");
  EXPECT_EQ(r.postCategryId, "11");
  EXPECT_EQ(r.sendGoodsId, "22");
  EXPECT_EQ(r.freightTemplateId, "33");
  EXPECT_EQ(r.termOfferProcess, "44");
  // The literal "true" becomes the flag "1".
  EXPECT_EQ(r.skuTradeFlag, "1");

  // The groups read are consumed; details and imageList stay for later steps.
  const std::string p(kOfferPath);
  // After one extraction the groups that were read have no children left.
  for (const char* group : {"productFeatureList", "priceRanges", "skuArray", "skuPics/3216"})
    EXPECT_EQ(document.CountChildren(p + group), 0) << group;
  EXPECT_EQ(document.CountChildren(p + "imageList"), 1);
  EXPECT_FALSE(document.GetText(p + "details").empty());

  // A second reading of the same reply finds the groups empty.
  const OfferRecord again = ExtractOffer(document, settings::PackageType::BusinessAssistant, "77");
  EXPECT_EQ(again.skuText, "[]");
  EXPECT_EQ(again.skuPicsText, "{\"\"3216\"\":[]}");
}

TEST(ExtractOffer, SmallCases) {
  pathdoc::PathDocument document;
  document.LoadText(Reply("<subject>x</subject><isSkuTradeSupported>True</isSkuTradeSupported>"
                          "<productFeatureList><fid>1</fid><value>say \"hi\"</value></productFeatureList>"),
                    true, true);
  const OfferRecord r = ExtractOffer(document, settings::PackageType::BusinessAssistant, "1");
  // The comparison is case-sensitive: "True" gives "0".
  EXPECT_EQ(r.skuTradeFlag, "0");
  // A value's own quote is doubled like the built ones, so the field stays one field.
  EXPECT_EQ(r.featureText.rfind("{\"\"1\"\":\"\"say \"\"hi\"\"\"\",\"\"4341", 0), 0u) << r.featureText;
  // With no skuArray at all the SKU text is just the brackets.
  EXPECT_EQ(r.skuText, "[]");

  // A range with neither sign gives an empty start.
  document.LoadText(Reply("<priceRanges><range>5</range><price>1</price></priceRanges>"), true, true);
  // The same document is loaded again with new text. "5" has neither a dash nor ≥, so the start is
  // empty and the text is ",,1;".
  EXPECT_EQ(ExtractOffer(document, settings::PackageType::BusinessAssistant, "1").priceRangesText, ",,1;");
}

// The Taobao package reads the skus of an item_get_response rather than the toReturn fields.
TEST(ExtractOffer, TaobaoSaleProperties) {
  pathdoc::PathDocument document;
  document.LoadText(
      "<item_get_response><item><skus>"
      "<sku><price>9.90</price><quantity>100</quantity><outer_id>W</outer_id><properties>1:2</properties></sku>"
      "<sku><price>10.90</price><quantity>50</quantity><outer_id>B</outer_id><properties>1:3</properties></sku>"
      "</skus></item></item_get_response>",
      true, true);
  const OfferRecord r = ExtractOffer(document, settings::PackageType::TaobaoAssistant, "9");
  // Each sku is written as price:quantity:outer_id:properties followed by ';', and one more ';'
  // closes the list.
  EXPECT_EQ(r.skuPropsText, "9.90:100:W:1:2;10.90:50:B:1:3;;");
  // This reply has no toReturn envelope, so there is no subject.
  EXPECT_EQ(r.subject, "");

  document.LoadText(Reply("<subject>s</subject><retailPrice><amount>19.90</amount></retailPrice>"), true, true);
  const OfferRecord plain = ExtractOffer(document, settings::PackageType::TaobaoAssistant, "9");
  // Without skus, only the closing ';' remains.
  EXPECT_EQ(plain.skuPropsText, ";");
  EXPECT_EQ(plain.retailPrice, "19.90");
  // The Taobao package builds no feature text.
  EXPECT_EQ(plain.featureText, "");
}

// Fields the package writes without quotes: a number (spaces around it
// dropped) or empty fits; a separator, quote or line break fails the item,
// naming the field.
TEST(ExtractOffer, UnquotedFieldsAreNumbers) {
  using settings::PackageType;
  // Each case pairs a reply and a package with the field name that UnfitNumberField is expected to
  // report.
  const struct {
    const char* reply;
    PackageType type;
    const char* unfit;  // the field named, "" when it fits
  } cases[] = {
      {"<amount>10</amount><productUnitWeight>0.2</productUnitWeight>", PackageType::TaobaoAssistant, ""},
      {"<amount> 10 </amount>", PackageType::TaobaoAssistant, ""},
      {"<amount></amount>", PackageType::TaobaoAssistant, ""},
      {"<amount>1\r\n\"X\",q</amount>", PackageType::TaobaoAssistant, "amount"},
      {"<amount>7,8,9</amount>", PackageType::TaobaoAssistant, "amount"},
      {"<retailPrice><amount>1.5.5</amount></retailPrice>", PackageType::TaobaoAssistant, "retailPrice/amount"},
      {"<productUnitWeight>0.2\t1</productUnitWeight>", PackageType::BusinessAssistant, "productUnitWeight"},
      {"<postCategryId>10\t31\r\n910</postCategryId>", PackageType::BusinessAssistant, "postCategryId"},
      {"<postCategryId>1031910</postCategryId><sendGoodsId>11001</sendGoodsId>", PackageType::BusinessAssistant, ""},
      {"<freightTemplateId>2,1</freightTemplateId>", PackageType::BusinessAssistant, "freightTemplateId"},
      {"<termOfferProcess>\"30\"</termOfferProcess>", PackageType::BusinessAssistant, "termOfferProcess"},
      {"<amountOnSale>-</amountOnSale>", PackageType::BusinessAssistant, "amountOnSale"},
      {"<priceRanges><range>1-99</range><price>10.5</price></priceRanges>", PackageType::BusinessAssistant, ""},
      {"<priceRanges><range>1\t2-99</range><price>10.5</price></priceRanges>", PackageType::BusinessAssistant,
       "priceRanges"},
      {"<priceRanges><range>1-99</range><price>9;9</price></priceRanges>", PackageType::BusinessAssistant,
       "priceRanges"},
  };
  for (const auto& c : cases) {
    pathdoc::PathDocument document;
    document.LoadText(Reply(c.reply), true, true);
    OfferRecord record = ExtractOffer(document, c.type, "1");
    // The checks run on the record that extraction built, so a price range fails through the
    // joined range text.
    EXPECT_EQ(UnfitNumberField(record, c.type), c.unfit) << c.reply;
  }
  // UnfitNumberField also trims the spaces in place: the record goes in with " 10 " and comes out
  // holding "10".
  OfferRecord spaced;
  spaced.amount = " 10 ";
  EXPECT_EQ(UnfitNumberField(spaced, PackageType::TaobaoAssistant), "");
  EXPECT_EQ(spaced.amount, "10");
  OfferRecord id;
  id.offerId = "1,2";
  // For the Taobao package the offer ID is checked too, and it is reported under the name num_id.
  EXPECT_EQ(UnfitNumberField(id, PackageType::TaobaoAssistant), "num_id");
  EXPECT_EQ(UnfitNumberField(id, PackageType::BusinessAssistant), "");  // that package writes no offer ID
}

}  // namespace
}  // namespace varnel::copy
