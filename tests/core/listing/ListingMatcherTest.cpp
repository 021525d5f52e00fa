/*
 * Checks what ListingMatcher::Shared().Match returns for pages built with the ListingPages.h
 * helpers: the layout tag it reports, the rows it yields in page order, and how prices pair with
 * items. Each test builds one HTML page, matches it under kTaobao and compares fields of the
 * returned PageMatch. One test matches a large page whose item openings never close, to show that
 * matching ends without throwing. The last test checks LiteralPieces, which splits a pattern into
 * the fixed text found between its wildcards and groups.
 */
#include "core/listing/ListingMatcher.h"

#include <gtest/gtest.h>

#include "ListingPages.h"

namespace varnel::listing {
namespace {

using ports::ItemRow;
using namespace testing;
// Every Match call in this file passes this host as its second argument, and no test varies it.
const char kTaobao[] = "item.taobao.com";

// One table row: a trace title, the whole page, the tag Match should report and the rows expected,
// in page order.
struct LayoutCase {
  const char* title;
  std::string page;
  LayoutTag tag;
  std::vector<ItemRow> rows;
};

TEST(ListingMatcher, EachLayoutByItsRowRule) {
  // The expected ID is the text between offer/ and .html, so offer/101.html gives 101. A link
  // lacking either part yields no row.
  const std::string offer = "http://detail.1688.com/offer/";
  // Each expected ItemRow is {name, price, address, offerId}. For the shop-street and new-tmall
  // cases the expected address is item.htm?id=<ID> under kTaobao, whatever host the page link
  // used.
  const std::vector<LayoutCase> cases = {
      {"ordinary",
       Html(OrdinaryItem(offer + "101.html", "风衣") + YuanPrice("88.00") + OrdinaryItem(offer + "102.html", "长裙") +
            YuanPrice("9.50")),
       LayoutTag::Ordinary,
       {{"风衣", "88.00", offer + "101.html", "101"}, {"长裙", "9.50", offer + "102.html", "102"}}},
      {"ordinary link without offer/ or .html adds no row",
       Html(OrdinaryItem("http://x.com/item/7.html", "a") + OrdinaryItem(offer + "8.htm", "b") +
            OrdinaryItem(offer + "9.html", "c")),
       LayoutTag::Ordinary,
       {{"c", "", offer + "9.html", "9"}}},
      {"tags and attributes in any letter case",
       Html("<div CLASS=TITLE ><a HREF=\"" + offer + "5.html\" TARGET=_BLANK>x</a></div>\r\n<div class=ATTRIBUTES>"),
       LayoutTag::Ordinary,
       {{"x", "", offer + "5.html", "5"}}},
      {"wangpu",
       Html(WangpuItem(offer + "201.html", "毛衣") + YuanPrice("35")),
       LayoutTag::Wangpu,
       {{"毛衣", "35", offer + "201.html", "201"}}},
      {"shop street: title is the name, the value after id= the ID",
       Html(ShopStreetItem("555", "连衣裙") + StrongPrice("128.00")),
       LayoutTag::ShopStreet,
       {{"连衣裙", "128.00", "http://item.taobao.com/item.htm?id=555", "555"}}},
      {"new tmall: ID ends at the first &, a link without & adds no row",
       Html(NewTmallItem("id=777&rn=abc&x=1", "外套") + YuanPrice("66") + NewTmallItem("id=778", "无") +
            YuanPrice("67")),
       LayoutTag::NewTmall,
       {{"外套", "66", "http://item.taobao.com/item.htm?id=777", "777"}}},
  };
  // SCOPED_TRACE adds the case title to every failure message, so a failure names the layout that
  // broke.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.title);
    PageMatch match = ListingMatcher::Shared().Match(c.page, kTaobao);
    EXPECT_TRUE(match.matched);
    // When the tag differs, LayoutTagName prints the tag that was actually reported.
    EXPECT_EQ(match.tag, c.tag) << LayoutTagName(match.tag);
    EXPECT_EQ(match.rows, c.rows);
  }
}

TEST(ListingMatcher, LineBreakBeforeAttributesIsRequired) {
  std::string page = Html(
      "<DIV class=title ><A href=\"http://d.com/offer/1.html\" target=_blank>x</A></DIV>"
      "<DIV class=attributes>");
  // No line break between the closing DIV and the attributes DIV, so the ordinary rule finds
  // nothing.
  EXPECT_FALSE(ListingMatcher::Shared().Match(page, kTaobao).matched);
  // A lone LF is not the CR LF the layouts put there.
  std::string lf = page;
  // A zero-length replace inserts the LF directly before the attributes DIV.
  lf.replace(lf.find("<DIV class=attributes"), 0, "\n");
  EXPECT_FALSE(ListingMatcher::Shared().Match(lf, kTaobao).matched);
}

// Prices are paired with items by index in page order, not by nearness. In fewer, price 1 sits
// before all three items yet goes to item a, price 2 sits after item c yet goes to item b, and
// item c gets an empty price.
TEST(ListingMatcher, PricesPairWithItemsByPositionOnly) {
  const std::string offer = "http://d.com/offer/";
  std::string fewer = Html(YuanPrice("1") + OrdinaryItem(offer + "1.html", "a") + OrdinaryItem(offer + "2.html", "b") +
                           OrdinaryItem(offer + "3.html", "c") + YuanPrice("2"));
  PageMatch m = ListingMatcher::Shared().Match(fewer, kTaobao);
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.rows[0].price, "1");
  EXPECT_EQ(m.rows[1].price, "2");
  EXPECT_EQ(m.rows[2].price, "");

  // Surplus prices are dropped: one item with three strong prices keeps only the first one, 10.
  std::string more = Html(ShopStreetItem("1", "a") + StrongPrice("10") + StrongPrice("20") + StrongPrice("30"));
  m = ListingMatcher::Shared().Match(more, kTaobao);
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].price, "10");

  // A skipped item (empty ID) still uses up its price position.
  std::string skipped =
      Html(NewTmallItem("id=1", "a") + YuanPrice("10") + NewTmallItem("id=2&x", "b") + YuanPrice("20"));
  // The first link, id=1, has no & and gives no row, but it still takes price 10. The row for ID 2
  // therefore gets 20.
  m = ListingMatcher::Shared().Match(skipped, kTaobao);
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].price, "20");
}

// The name and address are kept as matched: the inner tags, the &amp; entities and the surrounding
// spaces all stay. The ID is still cut from between offer/ and .html, even with a query after
// .html.
TEST(ListingMatcher, NameAndLinkAreTakenExactlyAsMatched) {
  std::string page = Html(
      "<DIV class=title ><A href=\"http://d.com/offer/42.html?a=1&amp;b\" target=_blank>"
      " <B>新款</B>&amp;秋 </A>\r\n<DIV class=attributes>");
  PageMatch m = ListingMatcher::Shared().Match(page, kTaobao);
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].name, " <B>新款</B>&amp;秋 ");
  EXPECT_EQ(m.rows[0].address, "http://d.com/offer/42.html?a=1&amp;b");
  EXPECT_EQ(m.rows[0].offerId, "42");
}

TEST(ListingMatcher, EarlierSetWinsAndUsesItsOwnPrices) {
  // Both a shop-street link and an ordinary block: the ordinary set comes first.
  std::string page = Html(ShopStreetItem("9", "s") + StrongPrice("5") + OrdinaryItem("http://d.com/offer/3.html", "o") +
                          YuanPrice("7"));
  // Only the ordinary set's price pattern applies, so the strong price 5 is ignored and the row
  // gets 7.
  PageMatch m = ListingMatcher::Shared().Match(page, kTaobao);
  EXPECT_EQ(m.tag, LayoutTag::Ordinary);
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].price, "7");
}

TEST(ListingMatcher, LargePageLackingTheClosingPartMatchesNothingAndDoesNotThrow) {
  // Many openings of every layout, none with its closing part: the lazy
  // patterns would backtrack across the whole page from each opening.
  std::string body;
  // Repeats the three openings until the body reaches 400 * 1024 bytes. No copy goes on to the
  // attributes DIV, to a tag after the shop-street link, or to the name's closing text that a
  // complete item would have.
  while (body.size() < 400 * 1024) {
    body += "<DIV class=title ><A href=\"http://d.com/offer/1.html\" target=_blank>x</A></DIV>\r\n";
    body += "<a title=\"t\"  href=\"http://i.com/?id=1\" target=_blank>";
    body += "<a class=\"item-name\" q href=\"http://t.com/?id=1&x\" target=_self>n</a>\r\n";
  }
  PageMatch m;
  // The assignment happens inside EXPECT_NO_THROW, so the checks below read the result of that
  // same call.
  EXPECT_NO_THROW(m = ListingMatcher::Shared().Match(Html(body), kTaobao));
  EXPECT_FALSE(m.matched);
  EXPECT_TRUE(m.rows.empty());
}

TEST(ListingMatcher, LiteralPiecesOfAPattern) {
  // Each wildcard or group ([\s\S]*?, (.*?) and .*?) ends a piece, and the wildcard text itself is
  // dropped. Empty runs are not kept, so (.*?)x.*? yields only x.
  EXPECT_EQ(LiteralPieces("class=title [\\s\\S]*? href=\"(.*?)\" target=_blank>(.*?)</A>.*?\r\n<DIV"),
            (std::vector<std::string>{"class=title ", " href=\"", "\" target=_blank>", "</A>", "\r\n<DIV"}));
  EXPECT_EQ(LiteralPieces("(.*?)x.*?"), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace varnel::listing
