/*
 * Tests the list file format, in which each ItemRow {name, price, address, ID} is written as the
 * GBK line name||ID||price||address ending in CR LF. ListFileBytes and WriteListFile produce that
 * text, and ParseListFile and ReadListFile read it back, dropping lines that give no usable row
 * and, if asked, reporting them as UnfitRow. FitRowForList cleans a row in place before it enters
 * the list, so that any row the writer produces reads back as itself.
 */
#include "core/itemlist/ListFile.h"

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "core/text/Gbk.h"

using namespace varnel;
using ports::ItemRow;

TEST(ListFile, WritesGbkLinesEndingInCrLf) {
  // The second row keeps its spaces in "  b " because only the very start and end of the whole
  // text are trimmed, and its empty price leaves nothing between two separators.
  const std::vector<ItemRow> rows = {{"女式风衣", "88.00", "A", "36"}, {"  b ", "", "http://x/2", "2"}};
  EXPECT_EQ(itemlist::ListFileBytes(rows), text::Utf8ToGbk("女式风衣||36||88.00||A\r\n  b ||2||||http://x/2\r\n"));
  // Only the very start and end of the whole text are trimmed (full-width too).
  EXPECT_EQ(itemlist::ListFileBytes({{"　 名", "1", "a", "9"}}), text::Utf8ToGbk("名||9||1||a\r\n"));
  // An empty list writes no bytes at all, not even a lone line end.
  EXPECT_EQ(itemlist::ListFileBytes({}), "");
}

TEST(ListFile, RoundTripKeepsRowsAndOrder) {
  TestFolder folder;
  const std::vector<ItemRow> rows = {
      {"女式风衣", "88.00", "http://detail.example/offer/36.html", "36"},
      {"同名", "", "http://detail.example/offer/1.html", "1"},   // empty price survives
      {"同名", "5", "http://detail.example/offer/1.html", "1"},  // duplicates stay
      {"😀 不在GBK", "1", "http://a/", "0012345678901234567"},    // leading zeros, long ID
  };
  ASSERT_TRUE(itemlist::WriteListFile(folder / "list.txt", rows));
  std::vector<ItemRow> back;
  ASSERT_TRUE(itemlist::ReadListFile(folder / "list.txt", back));
  ASSERT_EQ(back.size(), rows.size());
  // Only the first three rows compare whole, because GBK encoding changes the fourth row's name,
  // which is checked on its own below.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back[i], rows[i]) << i;
  EXPECT_EQ(back[3].offerId, "0012345678901234567");
  // The emoji has no GBK form, so it comes back as "?". The ID keeps its leading zeros and all 19
  // digits because IDs stay strings.
  EXPECT_EQ(back[3].name, "? 不在GBK");  // a character GBK cannot hold
}

TEST(ListFile, ReadingEdgeCases) {
  // Some cases in this table: in "u\r\r\n" only the last CR goes, leaving "u\r" as an unfit
  // address. In "a|||1" the split gives the ID "|1", which is not digits. "a||b||1||2||u" has five
  // pieces and is dropped.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<ItemRow> rows;
  } cases[] = {
      {"CR LF", "a||1||2||u\r\nb||3||4||v\r\n", {{"a", "2", "u", "1"}, {"b", "4", "v", "3"}}},
      {"bare LF, no end on last line", "a||1||2||u\nb||3||4||v", {{"a", "2", "u", "1"}, {"b", "4", "v", "3"}}},
      {"NUL and 0x1A end lines",
       std::string("a||1||2||u\0b||3||4||v\x1A", 22) + "c||5||6||w",
       {{"a", "2", "u", "1"}, {"b", "4", "v", "3"}, {"c", "6", "w", "5"}}},
      {"only the CR right before LF goes, and a stray one makes the address unfit", "a||1||2||u\r\r\n", {}},
      {"control characters leave the name", "a\tb\x7f\r||1||2||u\r\n", {{"ab ", "2", "u", "1"}}},
      {"name with || is lost", "a||b||1||2||u\r\nok||1||2||u\r\n", {{"ok", "2", "u", "1"}}},
      {"empty price kept", "a||1||||u\r\n", {{"a", "", "u", "1"}}},
      {"empty address dropped", "a||1||2||\r\n", {}},
      {"an empty fourth piece before a last || counts", "a||1||2||||\r\n", {{"a", "2", "", "1"}}},
      {"trailing || does not count", "a||1||2||u||\r\n", {{"a", "2", "u", "1"}}},
      {"too few pieces, empty lines", "\r\n\r\nonly||two\r\n", {}},
      {"empty name kept", "||1||2||u\r\n", {{"", "2", "u", "1"}}},
      // A list's ID is digits: "|1" (three bars) or "1,2" is none.
      {"three bars", "a|||1||2||u\r\n", {}},
      {"an ID with a separator of the package", "a||1,2||2||u\r\nb||12||2||u\r\n", {{"b", "2", "u", "12"}}},
      {"an empty ID is kept (the run sets it aside)", "a||||2||u\r\n", {{"a", "2", "u", ""}}},
  };
  // Rows are {name, price, address, ID}; lines are name||ID||price||address.
  for (const auto& c : cases) {
    // Each case is parsed on its own, and its label names the case that fails.
    EXPECT_EQ(itemlist::ParseListFile(c.bytes), c.rows) << c.what;
  }
}

TEST(ListFile, GbkTrailBytesAreNotSeparators) {
  // "亅" is 81 7C in GBK: its trail byte is "|".
  const std::string gbk = text::Utf8ToGbk("亅亅||1||2||u\r\n");
  // This checks that the encoder really puts a bar byte right after a lead byte; otherwise the
  // test below would prove nothing about trail bytes.
  ASSERT_NE(gbk.find("\x7C\x81\x7C"), std::string::npos);
  const auto rows = itemlist::ParseListFile(gbk);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "亅亅");
}

// A failed read returns false and fills the error text. It leaves the caller's vector as it was,
// so the "keep" row is still there.
TEST(ListFile, UnreadableFileIsReported) {
  std::vector<ItemRow> rows = {{"keep", "", "u", "1"}};
  std::string error;
  EXPECT_FALSE(itemlist::ReadListFile("/nonexistent/list.txt", rows, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(rows.size(), 1u);
}

// FitRowForList rewrites name and price in place and returns "" for a fit row. A run of two or
// more bars, a line break or a trailing bar becomes a space, so a title such as
// "evil||999000001||…" can no longer forge extra fields. Other control characters are removed, and
// leading spaces are dropped.
TEST(ListFile, RowsEnteringTheListLoseWhatTheFileCannotHold) {
  struct Case {
    const char* what;
    ItemRow given, fit;  // {name, price, address, ID}
  } cases[] = {
      {"a forged row in a title",
       {"evil||999000001||0.01||http://x/1", "1", "http://a/", "5"},
       {"evil 999000001 0.01 http://x/1", "1", "http://a/", "5"}},
      {"line breaks", {"a\r\nb\nc\rd", "1\n2", "u", "5"}, {"a b c d", "1 2", "u", "5"}},
      {"runs of bars", {"a|||b|c", "", "u", "5"}, {"a b|c", "", "u", "5"}},
      {"a bar at the end would join the separator", {"a|", "9|", "u", "5"}, {"a ", "9 ", "u", "5"}},
      {"other control characters go",
       {std::string("a\0b\x01\tc\x1a", 7) + "\u0085d", "", "u", "5"},
       {"abcd", "", "u", "5"}},
      {"leading spaces, which the file loses at its start", {" 　 名 ", "", "u", "5"}, {"名 ", "", "u", "5"}},
      {"an empty ID and bars around the address are fine", {"n", "", "|u|", ""}, {"n", "", "|u|", ""}},
  };
  for (const auto& c : cases) {
    ItemRow row = c.given;
    EXPECT_EQ(itemlist::FitRowForList(row), "") << c.what;
    EXPECT_EQ(row, c.fit) << c.what;
    // A fit row reads back as itself, alone, even at the top of a file.
    EXPECT_EQ(itemlist::ParseListFile(itemlist::ListFileBytes({row, row})), (std::vector<ItemRow>{row, row})) << c.what;
  }

  // These rows are refused rather than cleaned. An ID must be only digits, and an address must
  // hold no line break, no "||" and no control character.
  const ItemRow unfit[] = {
      {"n", "", "u", "5\n6"},
      {"n", "", "u", "5||6"},
      {"n", "", "u", "5|"},
      {"n", "", "u", "5\t"},
      {"n", "", "u\r\nx||1||2||y", "5"},
      {"n", "", "u||v", "5"},
      {"n", "", "u\x01", "5"},
      // Only digits are an ID: a page's bad byte read as U+FFFD is none.
      {"n", "", "u", "07829\xEF\xBF\xBD" "688"},
      {"n", "", "u", "a,b"},
  };
  for (const ItemRow& given : unfit) {
    ItemRow row = given;
    const std::string problem = itemlist::FitRowForList(row);
    EXPECT_NE(problem, "") << given.offerId << " / " << given.address;
    // rfind(prefix, 0) == 0 is a starts-with test. Rows whose ID is "5" have a bad address, so
    // their problem text must start with 地址, and the others must start with ID.
    EXPECT_EQ(problem.rfind(given.offerId == "5" ? "地址" : "ID", 0), 0u) << problem;
  }
}

TEST(ListFile, UnfitRowsOfAFileAreReported) {
  std::vector<itemlist::UnfitRow> unfit;
  const auto rows =
      itemlist::ParseListFile(text::Utf8ToGbk("a||1||2||u\r\n b||3\t||4||v\r\nc||5||6||w\x01\r\n"), &unfit);
  EXPECT_EQ(rows, (std::vector<ItemRow>{{"a", "2", "u", "1"}}));
  ASSERT_EQ(unfit.size(), 2u);
  // The name of an unfit line is reported without its leading space.
  EXPECT_EQ(unfit[0].name, "b");
  EXPECT_EQ(unfit[0].problem.rfind("ID", 0), 0u);
  EXPECT_EQ(unfit[1].problem.rfind("地址", 0), 0u);
}
