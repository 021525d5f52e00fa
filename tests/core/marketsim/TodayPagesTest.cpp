// Pages in the shape of today's marketplace: the keyword list keeps its offer
// IDs out of its markup and matches none of the four layouts; the item page
// lacks the offer_id marker; the robot check answers at the requested address.

#include "market-sim/MarketSim.h"
#include "SimSuite.h"
#include "SimClient.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

using simtest::Fetch;

namespace {

class TodayPagesTest : public varnel::support::FreshSim {
 protected:
  // Counts occurrences, resuming one character after each hit, so overlapping ones count too;
  // Count("aaa", "aa") is 2.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(TodayPagesTest, KeywordListKeepsItsOfferIdsInTheEmbeddedData) {
  // This list is served as UTF-8, not GBK.
  const std::string list = sim->BaseUrl() + "/today/search/keywords=连衣裙";
  auto reply = Fetch(list + "?&pageNum=2");
  ASSERT_EQ(reply.status, 200);
  EXPECT_NE(reply.headers.find("charset=utf-8"), std::string::npos);
  const std::string& page = reply.body;
  // Page 2 of putong's 7 offers, 3 to a page.
  const std::string script = page.substr(0, page.find("</script>\r\n<div class=\"offer-list\">"));
  // The script part is everything before the offer-list marker and the markup part is the rest. If
  // the marker were missing, the script part would be the whole page and the markup part empty.
  const std::string markup = page.substr(script.size());
  // Page 2 holds offers 4 to 6. Each must appear in the script part in both spellings, quoted
  // under offerid and bare under offerId, and nowhere in the markup.
  for (const char* id : {"520100004", "520100005", "520100006"}) {
    EXPECT_NE(script.find(std::string("\"offerid\":\"") + id + "\""), std::string::npos) << id;
    EXPECT_NE(script.find(std::string("\"offerId\":") + id + ","), std::string::npos) << id;
    EXPECT_EQ(markup.find(id), std::string::npos) << id;
  }
  // Exactly three quoted offerid keys across the whole page, one per offer on this page.
  EXPECT_EQ(Count(page, "\"offerid\""), 3u);
  // The script title keeps highlight tags, while the markup's title attribute is plain text.
  EXPECT_NE(script.find("\"title\":\"<font color=red>牛仔短裤</font> 女 夏\""), std::string::npos);
  EXPECT_NE(markup.find("<span class=\"subject\" title=\"牛仔短裤 女 夏\">"), std::string::npos);
  // The price is split across react-text comments, so a pattern expecting the whole price in one
  // run finds nothing.
  EXPECT_NE(markup.find("<span class=\"price_tag\">¥</span><span class=\"price_num\"><!-- react-text: 8 -->22"
                        "<!-- /react-text --><!-- react-text: 81 -->.00<!-- /react-text --></span>"),
            std::string::npos);
  EXPECT_NE(markup.find("<em class=page-count>3</em>页"), std::string::npos);
  // None of the four layouts' item patterns finds anything.
  for (const char* pattern : {"<DIV class=title .*? href=\"(.*?)\" target=_blank>(.*?)</A>.*?\r\n<DIV class=attributes",
                              "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
                              "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>"}) {
    // These patterns are ASCII-only, so they apply to the UTF-8 page without conversion.
    boost::regex re(pattern, boost::regex::perl | boost::regex::icase | boost::regex::mod_s);
    EXPECT_FALSE(boost::regex_search(page, re)) << pattern;
  }

  // From page robotFrom on, the robot check.
  const std::string blocked = sim->BaseUrl() + "/today/search/robotFrom=2/keywords=x?&pageNum=";
  // With robotFrom=2, page 1 is still a normal list and page 2 is the robot check.
  EXPECT_EQ(Fetch(blocked + "1").body.find("验证码拦截"), std::string::npos);
  EXPECT_NE(Fetch(blocked + "2").body.find("<title>验证码拦截</title>"), std::string::npos);
}

TEST_F(TodayPagesTest, ItemPageWithoutTheOfferIdMarker) {
  const std::string item = sim->BaseUrl() + "/today/offer/520100002.html";
  auto page = Fetch(item).body;
  // Unlike /offer/ pages, this item page has no offer_id: marker but carries the offer in embedded
  // data.
  EXPECT_EQ(page.find("offer_id:"), std::string::npos);
  EXPECT_NE(page.find("<title>纯棉短袖T恤 男女同款 - 阿里巴巴</title>"), std::string::npos);
  EXPECT_NE(page.find("\"offerId\":520100002,"), std::string::npos);
  EXPECT_NE(page.find("<span>¥</span><span>12</span><span>.00</span>"), std::string::npos);
  // With data=no the embedded data is dropped, so offerId appears nowhere.
  EXPECT_EQ(Fetch(item + "?data=no").body.find("offerId"), std::string::npos);
  auto missing = Fetch(sim->BaseUrl() + "/today/offer/1.html");
  EXPECT_EQ(missing.status, 404);
  // A missing item answers 404 with a page that carries no punish text.
  EXPECT_EQ(missing.body.find("punish"), std::string::npos);
}

TEST_F(TodayPagesTest, RobotCheckAnswersAtTheRequestedAddress) {
  const std::string host = "http://robot.localhost:" + std::to_string(sim->Port());
  for (const std::string path : {"/page/offerlist.htm", "/search.htm?&scid=1&pageNum=1", "/offer/520100001.html"}) {
    // Redirects are not followed here, so a 200 with the check page shows that it is served at the
    // requested address itself, for list, search and item paths alike.
    auto reply = Fetch(host + path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_NE(reply.body.find("<title>验证码拦截</title>"), std::string::npos) << path;
    EXPECT_NE(reply.body.find("id=\"nc_1_wrapper\""), std::string::npos) << path;
  }
}

}  // namespace
