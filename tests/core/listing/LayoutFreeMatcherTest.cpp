/*
 * Tests how listing pages become item rows with no fixed layout. `MatchLayoutFree` takes a page's
 * markup and a detail host, and returns rows of name, price, address and ID. It builds them from
 * offer objects found in the page's scripts, then adds offers that only appear as links to item
 * pages. Each row's price comes from the card showing the offer's title, falling back to the
 * data's own price. The later tests cover the helpers this relies on: the script scanner, the
 * first-offer-ID search, the shown-price reader and the text and attribute routines.
 */
#include "core/listing/LayoutFreeMatcher.h"

#include <gtest/gtest.h>

#include "TodayPages.h"
#include "core/listing/EmbeddedOffers.h"
#include "core/listing/PageMarkup.h"

namespace varnel::listing {
namespace {

using ports::ItemRow;
using namespace testing;
using Rows = std::vector<ItemRow>;

const char kHost[] = "detail.1688.com";
const std::string kOffer = "http://detail.1688.com/offer/";

TEST(LayoutFree, OffersOfTheEmbeddedDataWithThePricesOfTheirCards) {
  // The cards come in another order than the data: each card belongs to the
  // offer whose title it shows, and the rows follow the data.
  const std::string page = TodayHtml(
      kTodayScripts +
      DataScript({OfferObject("718152613503", "双Type-c头PD<font color=red>数据</font><font color=red>线</font>"),
                  OfferObject("627203191979", "液态硅胶带灯<font color=red>数据线</font> A&amp;B"),
                  OfferObject("694605268530", "USB线超级快充线6A")}) +
      Card("USB线超级快充线6A", SplitPrice("1", ".00")) + Card("双Type-c头PD数据线", SplitPrice("1", ".74")) +
      Card("液态硅胶带灯数据线 A&amp;B", SplitPrice("12", "")));
  // Titles are compared after their markup is removed and entities decoded, so the `<font>` tags
  // vanish and "&amp;" becomes "&" in the row. The split price parts are joined: "1" with ".74"
  // gives "1.74", and "12" with an empty fraction stays "12".
  EXPECT_EQ(MatchLayoutFree(page, kHost),
            (Rows{{"双Type-c头PD数据线", "1.74", kOffer + "718152613503.html", "718152613503"},
                  {"液态硅胶带灯数据线 A&B", "12", kOffer + "627203191979.html", "627203191979"},
                  {"USB线超级快充线6A", "1.00", kOffer + "694605268530.html", "694605268530"}}));
}

TEST(LayoutFree, OneRowPerOfferObject) {
  // Repeated objects, tag lists and price objects that repeat the ID without
  // a title, titles without an ID, and a list object that holds offers add no
  // rows of their own.
  const std::string page =
      TodayHtml("<script>var p4p = {\"id\":\"1\",\"title\":\"推广\",\"offers\":[" + OfferObject("201", "甲") + "," +
                OfferObject("202", "乙") +
                "]};\n"
                "var tags = [{\"offerId\":303,\"tagName\":\"混批\"}], banner = {\"title\":\"热卖\"};\n"
                "var again = [" +
                OfferObject("202", "乙 again") + "," + OfferObject("204", "丁") + "];</script>");
  // Only the first object of an ID counts, so "乙 again" is dropped and 202 keeps "乙". None of
  // these objects carries a price and no card matches, so every price is empty.
  EXPECT_EQ(MatchLayoutFree(page, kHost), (Rows{{"甲", "", kOffer + "201.html", "201"},
                                                {"乙", "", kOffer + "202.html", "202"},
                                                {"丁", "", kOffer + "204.html", "204"}}));
}

TEST(LayoutFree, PriceFromTheCardElseFromTheDataElseEmpty) {
  struct Case {
    const char* title;
    std::string objectPrice, card, price;
  };
  // A data price of "0.0" counts as no price at all. A card whose text holds no number ("面议")
  // gives way to the data's "3".
  const std::vector<Case> cases = {
      {"the card's price before the data's", "9.5", Card("甲", SplitPrice("1", ".74")), "1.74"},
      {"no card: the data's price above 0", "12.50", "", "12.50"},
      {"no card and a price of 0", "0.0", "", ""},
      {"a card without a number", "3", Card("甲", "面议"), "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Every case has one offer, "101" titled 甲; a card, when present, shows the same title so that
    // it matches that offer.
    const std::string page = TodayHtml(DataScript({OfferObject("101", "甲", c.objectPrice)}) + c.card);
    const Rows rows = MatchLayoutFree(page, kHost);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].price, c.price);
  }
}

TEST(LayoutFree, LinksToItemPagesAddTheOffersTheDataLacks) {
  // A host with a port checks that the port is kept in both the matching and the built addresses.
  const std::string host = "detail.localhost:8080";
  const std::string offer = "http://" + host + "/offer/";
  const std::string page = TodayHtml(
      DataScript({OfferObject("101", "甲")}) +
      // The offer of the data, linked as well: no second row.
      Card("甲", SplitPrice("5", ""), "//detail.localhost:8080/offer/101.html") +
      // The link's own title.
      "<li><a href=\"https://DETAIL.localhost:8080/offer/202.html?spm=a26352\" title=\"乙 &amp; 丙\"><img></a>"
      "<div><span>¥</span><strong>2</strong><strong>.50</strong></div></li>\n"
      // The card's element whose class names a title.
      "<a class=\"recommend\" href=\"//detail.localhost:8080/offer/303.html\"><img class=\"offer-img\">"
      "<div class=\"offer-title\">\n  丁  戊\n</div><div class=\"offer-price\"><span>￥</span><span>30</span></div></a>\n"
      // The link's text.
      "<p><a href=\"http://detail.localhost:8080/offer/404.html\">己 <b>庚</b></a></p>\n"
      // Other hosts, other pages and addresses outside a tag add nothing.
      "<a href=\"//detail.tmall.com/offer/505.html\">x</a><a href=\"//detail.localhost:8080/offer/606.htm\">y</a>"
      "<p>http://detail.localhost:8080/offer/707.html</p>"
      "<script>var u = \"//detail.localhost:8080/offer/808.html\";</script>");
  // The 202 link is matched despite "https", the upper-case host and the query string; its row
  // takes the decoded title attribute and the price joined from two `<strong>` parts. 303's title
  // has its whitespace collapsed to "丁 戊". 404 shows no currency sign, so its price stays empty.
  EXPECT_EQ(MatchLayoutFree(page, host), (Rows{{"甲", "5", offer + "101.html", "101"},
                                               {"乙 & 丙", "2.50", offer + "202.html", "202"},
                                               {"丁 戊", "30", offer + "303.html", "303"},
                                               {"己 庚", "", offer + "404.html", "404"}}));
}

TEST(LayoutFree, PagesWithoutOffers) {
  // An empty string, a page with no results, a robot-check page and an empty data script must all
  // give no rows.
  for (const std::string& page : {std::string(), TodayHtml("<p>没有找到相关产品</p>" + kTodayScripts), RobotCheckHtml(),
                                  TodayHtml(DataScript({}))}) {
    EXPECT_TRUE(MatchLayoutFree(page, kHost).empty()) << page;
  }
}

TEST(EmbeddedOffers, ScriptsTheScanStepsThrough) {
  const std::string page = TodayHtml(
      "<script>\n"
      "var s = \"{\\\"id\\\":\\\"1\\\",\\\"title\\\":\\\"在字符串里\\\"\", t = '}';\n"
      "var re = /\"{[/]/g, half = 10 / 2; // \"{ a comment\n"
      "/* {\"id\":2,\"title\":\"注释\"} */ var tpl = `{\"id\":3,\"title\":\"模板\"}`;\n"
      "var a = {'offerId':'888','subject':'单引号 \\u4e2d\\u6587'}, b = {offerId: 999, title: \"裸键\"};\n"
      "var broken = \"no closing quote\n"
      "var c = {\"infoId\":\"777\",\"id\":\"1\",\"title\":\"<b>粗</b>&amp;细\",\"price\":\"6.6\"};\n"
      "</script>\n"
      "<p>{\"id\":\"4\",\"title\":\"正文里的数据\"}</p>");
  const std::vector<EmbeddedOffer> offers = FindEmbeddedOffers(page);
  // Only objects `a`, `b` and `c` survive; everything hidden in strings, the regex, the comment,
  // the template or the body is skipped.
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_EQ(offers[0].id, "888");
  EXPECT_EQ(offers[0].title, "单引号 中文");
  EXPECT_EQ(offers[1].id, "999");
  EXPECT_EQ(offers[1].title, "裸键");
  // The most specific ID name wins; the title loses its markup.
  EXPECT_EQ(offers[2].id, "777");
  EXPECT_EQ(offers[2].title, "粗&细");
  EXPECT_EQ(offers[2].price, "6.6");
}

TEST(EmbeddedOffers, DeepOrBrokenScriptsEndWithoutFault) {
  for (const std::string& script :
       {std::string(200000, '{'), std::string(200000, '}'), std::string(100000, '"'),
        std::string("{\"id\":\"5\",\"title\":\"未闭合\""), std::string("/"), std::string("{\"title\":\"\\u12")}) {
    EXPECT_TRUE(FindEmbeddedOffers("<script>" + script).empty());
  }
}

TEST(EmbeddedOffers, FirstOfferIdOfThePage) {
  struct Case {
    std::string page, id;
  };
  // The first double-quoted "offerId" key whose value is a whole number wins, quoted or bare.
  // Empty, decimal and non-digit values are passed over, so the third case yields "42". Unquoted,
  // single-quoted or lower-case keys never count, so the last case yields "".
  const std::vector<Case> cases = {
      {"x \"offerId\":963863008803,\"a\":1 \"offerId\":1", "963863008803"},
      {"{\"offerId\" : \"775610063728\"}", "775610063728"},
      {"\"offerId\":\"\" \"offerId\":12.5 \"offerId\":\"7x\" \"offerId\":42}", "42"},
      {"offerId:5 'offerId':6 \"offerid\":7", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstEmbeddedOfferId(c.page), c.id) << c.page;
}

TEST(PageMarkup, ShownPrice) {
  struct Case {
    std::string markup, price;
  };
  // A price is read only after a currency sign (¥, ￥ or &yen;). Tags, spaces and &nbsp; between
  // the sign and the digits are skipped, and split parts are joined. A sign followed by no number
  // moves on to the next sign ("面议 … ¥2.8" gives "2.8"). A space ends the number ("¥1 2" gives
  // "1"), a trailing dot is dropped, and text with no sign gives "".
  const std::vector<Case> cases = {
      {"<span class=\"price_tag\">¥</span><span>" + SplitPrice("1", ".74") + "</span></div>", "1.74"},
      {"<span>¥</span><span>18</span><span>.00</span></div><div>2000件</div>", "18.00"},
      {"<span class=\"price-unit\">¥</span><span><strong>0</strong><strong>.55</strong></span>", "0.55"},
      {"价格：￥ 12 元", "12"},
      {"&yen;&nbsp;3.5", "3.5"},
      {"¥</span>面议 运费¥2.8起", "2.8"},
      {"¥1.</span><div>5</div>", "1"},
      {"¥1 2", "1"},
      {"¥<br>7", "7"},
      {"12.00 元", ""},
      {"¥", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownPrice(c.markup), c.price) << c.markup;
  // Only the stretch asked for.
  EXPECT_EQ(ShownPrice("¥1 ¥2", 1), "2");
  EXPECT_EQ(ShownPrice("¥1 ¥2", 0, 1), "");
}

TEST(PageMarkup, TextAndAttributes) {
  // `PlainText` drops tags and comments and decodes named, decimal and hex entities. A "<"
  // followed by a space is kept as text.
  EXPECT_EQ(PlainText("<font color=red>数据</font>线 &amp; &lt;b&gt; &#20013;&#x6587; <!-- c -->a < b"),
            "数据线 & <b> 中文 a < b");
  // `CollapsedText` removes tags, turns each run of CR, LF, tab or ideographic space into one
  // space, and trims both ends.
  EXPECT_EQ(CollapsedText("\r\n  <b>丁</b>\t\n 戊　"), "丁 戊");
  const std::string tag = "<A HREF=//x.com/offer/1.html Title='单 &quot;引&quot;' data-x title=\"second\">";
  // Attribute names match case-insensitively and the first `title` wins over the later one.
  // Single-quoted values have their entities decoded, an unquoted value ends at whitespace, the
  // valueless `data-x` disturbs nothing, and an absent attribute gives "".
  EXPECT_EQ(TagAttribute(tag, 0, "title"), "单 \"引\"");
  EXPECT_EQ(TagAttribute(tag, 0, "href"), "//x.com/offer/1.html");
  EXPECT_EQ(TagAttribute(tag, 0, "class"), "");
  // `MarkupOnly` blanks a script's content with as many spaces as it has bytes ("a<b>" becomes
  // four spaces), so offsets into the result still match the original. Only a tag named exactly
  // "script" is treated this way, whatever its case, so `<scripts>` is left as it is.
  EXPECT_EQ(MarkupOnly("<SCRIPT type=x>a<b></SCRIPT><scripts>c</scripts>"),
            "<SCRIPT type=x>    </SCRIPT><scripts>c</scripts>");
}

}  // namespace
}  // namespace varnel::listing
