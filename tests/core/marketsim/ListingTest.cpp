// Listing pages: each shop's layout is found by its own pattern set and by no
// set tried before it; count and page markers; category lists; item pages;
// the security-check redirect.

#include "market-sim/MarketSim.h"
#include "SimSuite.h"
#include "SimClient.h"
#include "core/text/Gbk.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

using simtest::Fetch;
using varnel::text::GbkToUtf8;
using varnel::text::Utf8ToGbk;

namespace {

// tag labels a layout for failure messages; item and price are UTF-8 regexes whose capture groups
// the first test reads per layout.
struct PatternSet {
  const char* tag;
  const char* item;
  const char* price;
};

// The four layouts' patterns, in the order a crawler tries them.
const PatternSet kSets[] = {
    {"普通", "<DIV class=title .*? href=\"(.*?)\" target=_blank>(.*?)</A>.*?\r\n<DIV class=attributes",
     ">￥</span> <em>(.*?)</em>"},
    {"旺铺", "class=title [\\s\\S]*? href=\"(.*?)\" target=_blank>(.*?)</A>.*?\r\n<DIV class=attributes>",
     ">￥</span> <em>(.*?)</em>"},
    {"店铺街", "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?) 元</strong>"},
    {"新天猫", "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     ">￥</span> <em>(.*?)</em>"},
};

// Matches on the page's GBK bytes, as the crawler does.
std::vector<boost::smatch> FindAll(const std::string& gbkPage, const char* utf8Pattern) {
  // The pattern is converted to GBK so it compares bytes with the GBK page. mod_s lets . cross
  // line ends, so .*? can span rows, while the literal \r\n in some patterns needs CR LF in the
  // page.
  boost::regex re(Utf8ToGbk(utf8Pattern), boost::regex::perl | boost::regex::icase | boost::regex::mod_s);
  std::vector<boost::smatch> out;
  // Collects every non-overlapping match in page order.
  for (boost::sregex_iterator it(gbkPage.begin(), gbkPage.end(), re), end; it != end; ++it) out.push_back(*it);
  return out;
}

// Returns what lies between the first `before` and the next `after`, or empty when either is
// missing. For example, Between("offer/520100001.html", "offer/", ".html") gives "520100001".
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  auto b = text.find(before);
  if (b == std::string::npos) return {};
  b += before.size();
  auto e = text.find(after, b);
  return e == std::string::npos ? std::string() : text.substr(b, e - b);
}

class ListingTest : public varnel::support::FreshSim {
 protected:
  // The shop name becomes the first label of a localhost host on the sim's port; the request log
  // records requests under that host.
  std::string Shop(const std::string& shop, const std::string& pathAndQuery) const {
    return "http://" + shop + ".localhost:" + std::to_string(sim->Port()) + pathAndQuery;
  }
};

// For each shop, every earlier pattern set must find nothing, so a crawler trying the sets in
// order stops at the shop's own set.
TEST_F(ListingTest, EachLayoutMatchesItsOwnPatternsAndNoneTriedBefore) {
  struct Case {
    const char* shop;
    size_t set;
    size_t items;
    const char* firstId;
    const char* firstName;
    const char* firstPrice;
  } cases[] = {
      {"putong", 0, 3, "520100001", "2015秋季新款韩版修身连衣裙 A&amp;amp;B|C?", "45.00"},
      {"wangpu", 1, 4, "520200001", "儿童卡通卫衣", "32.00"},
      {"jie", 2, 3, "520300001", "北欧风陶瓷马克杯", "9.90"},
      {"tmall", 3, 3, "520400001", "蓝牙耳机 无线运动", "99.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shop);
    auto reply = Fetch(Shop(c.shop, "/page/offerlist.htm"));
    ASSERT_EQ(reply.status, 200) << c.shop;
    EXPECT_NE(reply.headers.find("charset=GBK"), std::string::npos);
    EXPECT_NE(reply.body.find("charset=GBK\">"), std::string::npos);
    for (size_t earlier = 0; earlier < c.set; ++earlier)
      EXPECT_TRUE(FindAll(reply.body, kSets[earlier].item).empty()) << c.shop << " matched " << kSets[earlier].tag;
    const PatternSet& own = kSets[c.set];
    auto items = FindAll(reply.body, own.item);
    auto prices = FindAll(reply.body, own.price);
    ASSERT_EQ(items.size(), c.items) << c.shop;
    EXPECT_EQ(prices.size(), c.items) << c.shop;

    // The row of the first item, by the layout's rule.
    const auto& m = items.front();
    // In sets 0 and 1, group 1 is the href and the ID lies between offer/ and .html. In set 2,
    // group 1 is the title and group 2 the ID. In set 3, group 1 runs from id= to the quote, and
    // the ID is the part before the first '&' (for example "520400001&x=1" gives "520400001");
    // with no '&' the ID is empty.
    std::string name, id;
    if (c.set <= 1) {
      name = m[2];
      id = Between(m[1], "offer/", ".html");
    } else if (c.set == 2) {
      name = m[1];
      id = m[2];
    } else {
      name = m[2];
      std::string g1 = m[1];
      id = g1.find('&') == std::string::npos ? "" : g1.substr(0, g1.find('&'));
    }
    EXPECT_EQ(id, c.firstId) << c.shop;
    // The captured name is still GBK, so it is converted before comparing; expected names keep the
    // page's own escapes.
    EXPECT_EQ(GbkToUtf8(name), c.firstName) << c.shop;
    EXPECT_EQ(std::string(prices.front()[1]), c.firstPrice) << c.shop;
  }
}

TEST_F(ListingTest, ShopMarkersAndPagesSplitTheItems) {
  const std::string page1 = GbkToUtf8(Fetch(Shop("putong", "/page/offerlist.htm")).body);
  // Putong has 7 offers at 3 to a page: pages 1 and 2 hold 3 each, page 3 holds 1 and page 4 holds
  // none.
  EXPECT_EQ(Between(page1, "offer-count\">", "</em>条"), "7");
  EXPECT_EQ(Between(page1, "<em class=page-count>", "</em>页"), "3");
  size_t total = 0;
  std::vector<std::string> ids;
  for (int n = 1; n <= 4; ++n) {
    auto body = Fetch(Shop("putong", "/page/offerlist.htm?&pageNum=" + std::to_string(n))).body;
    auto items = FindAll(body, kSets[0].item);
    EXPECT_EQ(items.size(), n <= 2 ? 3u : n == 3 ? 1u : 0u) << "page " << n;
    for (const auto& m : items) ids.push_back(Between(m[1], "offer/", ".html"));
    total += items.size();
  }
  EXPECT_EQ(total, 7u);
  EXPECT_EQ(ids.back(), "520100007");

  // The second marker spelling, used by the 旺铺 shop.
  const std::string alt = GbkToUtf8(Fetch(Shop("wangpu", "/page/offerlist.htm")).body);
  // These marker spellings differ from putong's offer-count and page-count markers.
  EXPECT_EQ(Between(alt, "erinfo_wplist\">", "条</a>"), "4");
  EXPECT_EQ(Between(alt, "<b class=ui-page-s-len>", "</b>"), "1");
}

TEST_F(ListingTest, CategoryListsByScidCatIdAndUnknownCategory) {
  auto byScid = Fetch(Shop("putong", "/search.htm?&search=y&scid=11&viewType=grid&orderType=_hotsell&pageNum=1"));
  auto items = FindAll(byScid.body, kSets[0].item);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(Between(items[1][1], "offer/", ".html"), "520100003");

  // The body is converted to UTF-8 so Between can use UTF-8 markers, then converted back to GBK
  // for FindAll.
  auto byCatId = GbkToUtf8(Fetch(Shop("wangpu", "/search.htm?&search=y&catId=31&viewType=grid&pageNum=1")).body);
  EXPECT_EQ(Between(byCatId, "共搜索到<em>", "</span></em>个符合条件的产品"), "2");
  EXPECT_EQ(FindAll(Utf8ToGbk(byCatId), kSets[1].item).size(), 2u);

  auto unknown = GbkToUtf8(Fetch(Shop("putong", "/search.htm?&search=y&scid=999&pageNum=1")).body);
  // An unknown scid gives a zero count and no page-count markers of either spelling.
  EXPECT_EQ(Between(unknown, "共搜索到<em>", "</span></em>个符合条件的产品"), "0");
  EXPECT_EQ(unknown.find("page-count"), std::string::npos);
  EXPECT_EQ(unknown.find("ui-page-s-len"), std::string::npos);

  // The log's first entry is this test's first request, recorded as host without port, then path
  // and query.
  EXPECT_EQ(sim->RequestLog().front(),
            "putong.localhost/search.htm?&search=y&scid=11&viewType=grid&orderType=_hotsell&pageNum=1");
}

TEST_F(ListingTest, SingleItemPagesCarryTheOfferIdAndTitle) {
  for (const std::string path : {"/offer/520100002.html", "/item.htm?id=520100002"}) {
    auto page = GbkToUtf8(Fetch(sim->BaseUrl() + path).body);
    EXPECT_EQ(Between(page, "offer_id:\"", "\","), "520100002") << path;
    EXPECT_EQ(Between(page, "<title>", "</title>"), "纯棉短袖T恤 男女同款") << path;
  }
  // A missing offer answers 404 with no offer_id marker.
  auto missing = Fetch(sim->BaseUrl() + "/offer/1.html");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body.find("offer_id:"), std::string::npos);
}

TEST_F(ListingTest, LockedShopLeadsToTheSecurityCheckHost) {
  // Without following, the locked shop answers with a redirect.
  auto first = Fetch(Shop("locked", "/page/offerlist.htm"));
  EXPECT_EQ(first.status, 302);
  simtest::FetchOptions follow;
  follow.follow = true;
  auto page = Fetch(Shop("locked", "/page/offerlist.htm"), follow);
  ASSERT_EQ(page.code, CURLE_OK);
  EXPECT_NE(GbkToUtf8(page.body).find("<title>http://sec.localhost:"), std::string::npos);
  EXPECT_EQ(Fetch(sim->BaseUrl() + "/seccheck").status, 302);
  // Entry 0 is the unfollowed request and entry 1 the followed one. The followed redirect is
  // logged separately under sec.localhost, with the shop named in from.
  auto log = sim->RequestLog();
  EXPECT_EQ(log[1], "locked.localhost/page/offerlist.htm");
  EXPECT_EQ(log[2], "sec.localhost/query.htm?smApp=sim&from=locked");
}

}  // namespace
