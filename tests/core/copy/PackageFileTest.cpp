// The package rows and files, byte for byte.

#include <gtest/gtest.h>

#include "core/copy/PackageFile.h"
#include "core/text/Gbk.h"

namespace varnel::copy {
namespace {

// A minimal Taobao record; the fields it leaves unset keep the record's defaults.
OfferRecord TaobaoExample() {
  OfferRecord r;
  r.subject = "A";
  r.retailPrice = "9.9";
  r.amount = "100";
  r.description = "D";
  r.mainImagesText = "P";
  r.skuPropsText = ";";
  r.offerId = "123";
  r.productUnitWeight = "0.5";
  return r;
}

TEST(PackageFile, TaobaoRowExample) {
  // Comma-separated, with text fields in quotes, numeric fields bare and a CRLF at the end; the
  // subject comes first, and the ID 123 and weight 0.5 come near the end.
  EXPECT_EQ(BuildPackageRow(TaobaoExample(), settings::PackageType::TaobaoAssistant),
            "\"A\",,\"\",1,\"\",\"\",1,9.9,0,100,,,,,,0,,1,0,\"\",\"D\",\"\",0,0,\"\",,,0,\"P\",\"\",\";\","
            "\"\",\"\",\"\",\"\",0,123,0,2,,1,0,0,,\"\",,0.5,\"\"\r\n");
}

TEST(PackageFile, AssistantRowHasTwentyFiveTabFields) {
  OfferRecord r;
  r.subject = "S";
  r.postCategryId = "11";
  r.mainImagesText = "n:1:0:|;";
  r.sendGoodsId = "22";
  r.freightTemplateId = "33";
  r.termOfferProcess = "44";
  r.description = "<p>d</p>";
  r.featureText = "{\"\"1\"\":\"\"red\"\"}";
  r.skuText = "[]";
  r.skuPicsText = "{\"\"3216\"\":[]}";
  r.productUnitWeight = "0.5";
  r.amount = "100";
  r.amountOnSale = "90";
  r.priceRangesText = "1,,10.5;";
  r.skuTradeFlag = "1";
  r.offerId = "999";
  // Counted from the expected text: 25 tab-separated fields, the first a bare 0, ending in CRLF;
  // an Unset type yields an empty row.
  EXPECT_EQ(BuildPackageRow(r, settings::PackageType::BusinessAssistant),
            "0\t\"S\"\t11\t\"n:1:0:|;\"\t22\t33\t44\t\"<p>d</p>\"\t\"\"\t\"{\"\"1\"\":\"\"red\"\"}\"\t0\t\"[]\"\t"
            "\"{\"\"3216\"\":[]}\"\t0.5\t100\t90\t1,,10.5;\t0\t1\t0\t1\t1\t0\t0\t0\r\n");
  EXPECT_EQ(BuildPackageRow(r, settings::PackageType::Unset), "");
}

TEST(PackageFile, RowPiecesLeaveTheDescriptionWhereItLies) {
  // The description piece views the record's own text: a description of
  // megabytes reaches the journal without a joined copy.
  const OfferRecord r = TaobaoExample();
  for (settings::PackageType type : {settings::PackageType::TaobaoAssistant, settings::PackageType::BusinessAssistant}) {
    // The head ends at the description's opening quote and the tail begins at its closing one, so
    // Joined gives the same text as BuildPackageRow.
    const PackageRowPieces pieces = BuildPackageRowPieces(r, type);
    EXPECT_EQ(pieces.description.data(), r.description.data());
    EXPECT_EQ(pieces.head.back(), '"');
    EXPECT_EQ(pieces.tail.front(), '"');
    EXPECT_EQ(pieces.Joined(), BuildPackageRow(r, type));
  }
}

TEST(PackageFile, HeadersHaveTheirStoredSizes) {
  // The Taobao header is 1003 bytes once converted to GBK.
  EXPECT_EQ(text::Utf8ToGbk(TaobaoHeaderText()).size(), 1003u);
  const text::Bytes& block = AssistantHeaderBytes();
  ASSERT_EQ(block.size(), 1086u);
  // The Assistant header opens with the UTF-16LE byte-order mark FF FE and an 'a', and ends with a
  // UTF-16LE line feed.
  EXPECT_EQ(block.substr(0, 4), std::string("\xFF\xFE"
                                            "a\0",
                                            4));
  EXPECT_EQ(block.substr(block.size() - 2), std::string("\n\0", 2));
}

TEST(PackageFile, TaobaoFileIsGbkWithOneLinePerRow) {
  OfferRecord r = TaobaoExample();
  r.subject = "连衣裙";
  const std::string rows = BuildPackageRow(r, settings::PackageType::TaobaoAssistant) +
                           BuildPackageRow(TaobaoExample(), settings::PackageType::TaobaoAssistant);
  const text::Bytes bytes = PackageFileBytes(settings::PackageType::TaobaoAssistant, rows);
  size_t lineEnds = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lineEnds;
  // Two rows give two line ends, so the other three come from the header.
  EXPECT_EQ(lineEnds, 5u);
  EXPECT_EQ(bytes.substr(0, 12), "version 1.00");
  EXPECT_NE(bytes.find(text::Utf8ToGbk("\"连衣裙\"")), std::string::npos);
  // Header alone when nothing was copied.
  EXPECT_EQ(PackageFileBytes(settings::PackageType::TaobaoAssistant, "").size(), 1003u);
}

TEST(PackageFile, AssistantFileIsUtf16WithClosingZeros) {
  // An empty Assistant file is the 1086-byte header plus two closing zero bytes.
  const text::Bytes empty = PackageFileBytes(settings::PackageType::BusinessAssistant, "");
  EXPECT_EQ(empty.size(), 1088u);
  EXPECT_EQ(empty.substr(1086), std::string(2, '\0'));

  OfferRecord r = TaobaoExample();
  r.subject = "裙";
  const std::string row = BuildPackageRow(r, settings::PackageType::BusinessAssistant);
  const text::Bytes bytes = PackageFileBytes(settings::PackageType::BusinessAssistant, row);
  // The rows sit between header and closing zeros as UTF-16LE, opening with "0", tab and quote.
  EXPECT_EQ(bytes.substr(1086, bytes.size() - 1088), text::Utf8ToUtf16Le(row));
  EXPECT_EQ(bytes.substr(1086, 6), std::string("0\0\t\0\"\0", 6));
}

// An item's own quotes are doubled and its own "|*|" stays three characters,
// in every quoted field.
TEST(PackageFile, ItemTextCannotBreakItsField) {
  OfferRecord r = TaobaoExample();
  // A quote, "|*|" and a comma in the subject, and a quote in the sku props; only the quotes are
  // doubled, and "|*|" survives the GBK conversion.
  r.subject = "19\" screen |*| a,b";
  r.skuPropsText = "1:2:x\"y:p;;";
  const std::string row = BuildPackageRow(r, settings::PackageType::TaobaoAssistant);
  EXPECT_EQ(row.substr(0, 26), "\"19\"\" screen |*| a,b\",,\"\",");
  EXPECT_NE(row.find(",\"1:2:x\"\"y:p;;\","), std::string::npos);
  const text::Bytes bytes = PackageFileBytes(settings::PackageType::TaobaoAssistant, row);
  EXPECT_NE(bytes.find("|*|"), std::string::npos);

  const std::string assistant = BuildPackageRow(r, settings::PackageType::BusinessAssistant);
  EXPECT_EQ(assistant.substr(0, 24), "0\t\"19\"\" screen |*| a,b\"\t");
}

TEST(PackageFile, WriteReportsFailure) {
  // A file in a folder that does not exist cannot be written; the result says so with a message.
  const text::WriteResult result =
      WritePackageFile(settings::PackageType::TaobaoAssistant, "/nonexistent-dir/x/y.csv", "");
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace varnel::copy
