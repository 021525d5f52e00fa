// Collection on the pages the marketplace serves today: script-drawn lists
// read by the layout-free set, item pages without the offer_id marker, and
// the robot check that ends a collection.

#include <gtest/gtest.h>

#include <map>

#include "ListingFakes.h"
#include "ListingPages.h"
#include "TodayPages.h"
#include "core/listing/BrowserFetch.h"
#include "core/listing/ListingCollector.h"

namespace varnel::listing {
namespace {

using ports::ItemRow;
using namespace testing;
using Lines = std::vector<std::string>;
using Rows = std::vector<ItemRow>;

// Expected addresses are this prefix plus the offer ID and .html, wherever on the page the ID was
// found.
const std::string kOffer = "http://detail.1688.com/offer/";
// The log line that ends a collection stopped by a robot check. Tests compare it whole, leading
// spaces and CR LF included.
const std::string kLock = "  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！\r\n";
const std::string kShop = "http://shop1.example.com";

// One collector, fake view and fake page source serve each test. Item pages are looked up in
// itemPages through the collector's fetch callback, and an address missing from itemPages yields
// empty Bytes.
class TodayCollection : public ::testing::Test {
 protected:
  // The helpers write UTF-8 markup, so the fake pages report their text as UTF-8.
  void SetUp() override { pages.utf8 = true; }

  void Press(InputMode mode, const std::string& address) { collector.AddToList(address, mode); }
  // A shop whose first page says it has `pages` pages.
  void ShopOfPages(int pages) {
    // Shop collection first loads offerlist.htm and takes the page count from the page-count em.
    // It then loads ShopPage(1) up to ShopPage(count).
    this->pages.pages[kShop + "/page/offerlist.htm"] =
        Html("<em class=page-count>" + std::to_string(pages) + "</em>页");
  }
  std::string ShopPage(int n) { return kShop + "/page/offerlist.htm?&pageNum=" + std::to_string(n); }

  FakeView view;
  // This reference points into view, so it must stay declared after view.
  RecordingLog& log = view.log;
  FakePages pages;
  std::map<std::string, std::string> itemPages;
  // Members are built in declaration order, so collector comes after the view, pages and itemPages
  // it refers to. The lambda looks up itemPages at call time, which lets tests fill itemPages
  // after the collector is built.
  ListingCollector collector{view, pages, settings::ServiceSettings{}, [this](const std::string& address) {
                               auto it = itemPages.find(address);
                               return it == itemPages.end() ? text::Bytes() : it->second;
                             }};
};

TEST_F(TodayCollection, KeywordListDrawnByScripts) {
  const std::string address = "http://s.1688.com/selloffer/offer_search.htm?keywords=%CA%FD%BE%DD%CF%DF";
  // List pages are addressed by appending ?&pageNum=n to the list address, even though the address
  // already has a query.
  pages.pages[address] = TodayHtml(kTodayScripts + "<em class=page-count>2</em>页");
  pages.pages[address + "?&pageNum=1"] =
      TodayHtml(kTodayScripts + DataScript({OfferObject("11", "<font color=red>数据线</font>甲")}) +
                Card("数据线甲", SplitPrice("1", ".74")));
  pages.pages[address + "?&pageNum=2"] = TodayHtml(
      DataScript({OfferObject("21", "乙"), OfferObject("22", "丙", "3.5")}) + Card("乙", SplitPrice("9", "")));
  Press(InputMode::List, address);
  EXPECT_EQ(view.rows, (Rows{{"数据线甲", "1.74", kOffer + "11.html", "11"},
                             {"乙", "9", kOffer + "21.html", "21"},
                             {"丙", "3.5", kOffer + "22.html", "22"}}));
  // The count in the final line covers the rows of both pages.
  EXPECT_EQ(log.Messages().back(), "  宝贝下载完成 【共提取了：  3  个宝贝】\r\n");
  // No robot check was met, so LockLine stays empty.
  EXPECT_TRUE(collector.LockLine().empty());
}

// The browser's texts of one page: the layout-free set runs only when none of
// the four sets matched any of them, and then on each in order; the earliest
// text that finds the most is used whole.
TEST_F(TodayCollection, LayoutFreeSetOnlyWhenNoTextMatchesALayout) {
  const std::string data = DataScript({OfferObject("11", "甲")});
  const std::string ordinary = OrdinaryItem(kOffer + "31.html", "普通") + YuanPrice("8");
  struct Case {
    const char* title;
    std::vector<std::string> texts;  // the loaded page, then its other texts
    Rows rows;
  };
  // In the last case the cards-only text finds no rows. The data-only text is then used whole, so
  // its row has no price, and the card's 2 is not carried over.
  const std::vector<Case> cases = {
      {"a layout in a later text wins over the data of the first",
       {TodayHtml(data), Html(ordinary)},
       {{"普通", "8", kOffer + "31.html", "31"}}},
      {"a layout and data in one text: the layout's rows only",
       {Html(data + ordinary)},
       {{"普通", "8", kOffer + "31.html", "31"}}},
      {"cards with the data before the data alone",
       {TodayHtml(data + Card("甲", SplitPrice("2", ""))), TodayHtml(data)},
       {{"甲", "2", kOffer + "11.html", "11"}}},
      {"cards without data, then the data alone",
       {TodayHtml(Card("甲", SplitPrice("2", ""))), TodayHtml(data)},
       {{"甲", "", kOffer + "11.html", "11"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The fixture's view keeps rows from earlier presses, so each case clears them first.
    view.rows.clear();
    ShopOfPages(1);
    pages.pages[ShopPage(1)] = c.texts.front();
    // Texts after the first become the other texts of page 1, consulted in order after the loaded
    // page.
    pages.otherTexts[ShopPage(1)] = std::vector<std::string>(c.texts.begin() + 1, c.texts.end());
    Press(InputMode::Shop, kShop + "/");
    EXPECT_EQ(view.rows, c.rows);
  }
}

// The page as received may cost a second request of the marketplace: it is
// not asked for when the browser's texts found the counts and the rows.
TEST_F(TodayCollection, PageAsReceivedOnlyWhenTheOtherTextsMissSomething) {
  // Overrides OtherPageTextAsksAgain to return true only for n == 2.
  struct AskingPages : FakePages {
    bool OtherPageTextAsksAgain(int n) override { return n == 2; }
  } asking;
  asking.utf8 = pages.utf8;
  // Uses default settings and no item-page callback; only list pages matter here.
  ListingCollector withAsking(view, asking, {});
  const std::string data = DataScript({OfferObject("11", "甲")});
  const std::string counts = "<em class=\"offer-count\">1</em>条 <em class=page-count>1</em>页";
  struct Case {
    const char* title;
    std::string first;
    int otherTexts;  // asked for after the first (the last asking finds there are no more)
  };
  for (const Case& c : {Case{"counts and rows", TodayHtml(counts + data), 1},
                        Case{"rows without the page count", TodayHtml(data), 3}}) {
    SCOPED_TRACE(c.title);
    view.rows.clear();
    asking.pages = {{kShop + "/page/offerlist.htm", c.first}, {ShopPage(1), c.first}};
    asking.otherTexts[ShopPage(1)] = {TodayHtml(""), TodayHtml(counts + data)};
    // The discovery page and page 1 get the same texts, so each of them is counted in
    // otherTextRequests.
    asking.otherTexts[kShop + "/page/offerlist.htm"] = asking.otherTexts[ShopPage(1)];
    // The counter is reset so each case counts only its own requests.
    asking.otherTextRequests = 0;
    withAsking.AddToList(kShop + "/", InputMode::Shop);
    EXPECT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(asking.otherTextRequests, 2 * c.otherTexts);  // the discovery page and page 1
  }
}

TEST_F(TodayCollection, RobotCheckEndsTheCrawlAndKeepsEarlierRows) {
  // Two rows already in the view show that a blocked crawl adds to existing rows rather than
  // replacing them.
  view.rows.assign(2, ItemRow{"old", "", "a", "1"});
  ShopOfPages(3);
  pages.pages[ShopPage(1)] = Html(OrdinaryItem(kOffer + "11.html", "a"));
  // The robot check on page 2 stops the crawl after page 1's row is added.
  pages.pages[ShopPage(2)] = RobotCheckHtml();
  pages.pages[ShopPage(3)] = Html(OrdinaryItem(kOffer + "31.html", "c"));
  Press(InputMode::Shop, kShop + "/");
  EXPECT_EQ(pages.loaded.back(), ShopPage(2));  // page 3 is not asked for
  EXPECT_EQ(view.rows.size(), 3u);
  const Lines messages = log.Messages();
  ASSERT_GE(messages.size(), 3u);
  // The success line reports 3, the view's whole row count including the two earlier rows,
  // although page 1 added only one.
  EXPECT_EQ(Lines(messages.end() - 3, messages.end()),
            (Lines{"  线程：1  正在读取宝贝列表 第：  1 /3 页\r\n", "  线程：1  读取成功，成功提取了：  3  个宝贝\r\n",
                   kLock}));
  EXPECT_EQ(collector.LockLine(), log.lines.back());
  // currentPage stays at 1, the last page read successfully.
  EXPECT_EQ(collector.State().currentPage, 1);
  EXPECT_FALSE(collector.Collecting());
  // The progress ends locked, after the last page read.
  EXPECT_EQ(view.progress.back(), (ports::CollectProgress{ports::CollectProgress::Stage::Ended, 1, 3, 1, true}));

  // The next collection that is not blocked has no lock line.
  pages.pages[ShopPage(2)] = Html("");
  Press(InputMode::Shop, kShop + "/");
  EXPECT_TRUE(collector.LockLine().empty());
  EXPECT_EQ(view.rows.size(), 5u);
}

TEST_F(TodayCollection, RobotCheckOnTheFirstPageIsTheOnlyLine) {
  for (InputMode mode : {InputMode::Shop, InputMode::List}) {
    SCOPED_TRACE(mode == InputMode::Shop ? "店铺" : "列表");
    // The log is cleared for each mode so that the lock line can be the only message.
    log.lines.clear();
    const std::string address = mode == InputMode::Shop ? kShop + "/" : kShop + "/page/offerlist_7.htm";
    // In shop mode the blocked page is the discovery page, offerlist.htm. In list mode it is the
    // list address itself.
    pages.pages[mode == InputMode::Shop ? kShop + "/page/offerlist.htm" : address] = RobotCheckHtml();
    Press(mode, address);
    EXPECT_EQ(log.Messages(), Lines{kLock});
    EXPECT_EQ(collector.LockLine(), log.lines.front());
    EXPECT_EQ(view.progress.back(), (ports::CollectProgress{ports::CollectProgress::Stage::Ended, 0, 0, 0, true}));
  }
}

TEST_F(TodayCollection, WhatTellsTheRobotCheck) {
  struct Case {
    const char* title;
    std::vector<std::string> texts;
    bool locked;
  };
  const std::string rows = DataScript({OfferObject("11", "甲")});
  // Script names alone count as the check only on a page with no offers, no page count and no
  // layout. A check that appears only in the page as received still locks, and an empty page does
  // not.
  const std::vector<Case> cases = {
      {"its title", {TodayHtml("<p>请稍候</p>", "验证码拦截")}, true},
      {"its slider", {TodayHtml("<div id=\"nc_1_wrapper\"></div>", "安全验证")}, true},
      {"script names on a page without content", {TodayHtml(kTodayScripts)}, true},
      {"script names on a page with today's offers", {TodayHtml(kTodayScripts + rows)}, false},
      {"script names on a page with a page count", {TodayHtml(kTodayScripts + "<em class=page-count>1</em>页")}, false},
      {"script names on a page of a layout", {Html(kTodayScripts + OrdinaryItem(kOffer + "5.html", "x"))}, false},
      {"the check in the page as received only", {Html(""), RobotCheckHtml()}, true},
      {"an empty page", {""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    log.lines.clear();
    ShopOfPages(1);
    pages.pages[ShopPage(1)] = c.texts.front();
    pages.otherTexts[ShopPage(1)] = std::vector<std::string>(c.texts.begin() + 1, c.texts.end());
    Press(InputMode::Shop, kShop + "/");
    // Locking is judged both by the last log line and by LockLine, and the two must agree.
    EXPECT_EQ(log.Messages().back() == kLock, c.locked);
    EXPECT_EQ(!collector.LockLine().empty(), c.locked);
  }
}

TEST_F(TodayCollection, TodaysItemPages) {
  struct Case {
    const char* title;
    std::string address, page;
    ItemRow row;  // no ID: not found
  };
  const std::string item = "http://detail.1688.com/offer/963863008803.html";
  const std::string price = "<div class=\"price-info\"><span>¥</span><span>18</span><span>.00</span></div>";
  // The expected name is the title with the site-name suffix removed, entities decoded and
  // surrounding newlines trimmed. The price joins the spans 18 and .00 into 18.00. The address,
  // leading space included, is kept as typed.
  const std::vector<Case> cases = {
      {"ID in the embedded data, title without the site's name",
       item,
       "<title>跨境代发休闲裤男 - 阿里巴巴</title><script>var d={\"offerId\":963863008803};</script>" + price,
       {"跨境代发休闲裤男", "18.00", item, "963863008803"}},
      {"quoted ID, no price",
       " " + item,
       "<TITLE>\n纽扣 &amp; 扣子\n</TITLE>{\"offerId\":\"775610063728\"}",
       {"纽扣 & 扣子", "", " " + item, "775610063728"}},
      {"ID from the address when the page mentions it",
       item,
       "<title>休闲裤</title><link rel=canonical href=\"//detail.1688.com/offer/963863008803.html\">",
       {"休闲裤", "", item, "963863008803"}},
      {"an error page at the address", item, "<title>页面不存在</title><p>商品已下架</p>", {}},
      {"no title", item, "{\"offerId\":1}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    view.rows.clear();
    log.lines.clear();
    itemPages[c.address] = c.page;
    Press(InputMode::Item, c.address);
    // A case whose expected row has no ID expects no row and only the not-recognised line in the
    // log.
    if (c.row.offerId.empty()) {
      EXPECT_TRUE(view.rows.empty());
      EXPECT_EQ(log.Messages(), Lines{"  地址输入不正确，未识别到宝贝！\r\n"});
    } else {
      EXPECT_EQ(view.rows, Rows{c.row});
      // A page that is found writes nothing to the log.
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

TEST_F(TodayCollection, RobotCheckAtAnItemAddress) {
  struct Case {
    const char* title;
    std::string page;
    bool locked;
  };
  // At an item address, script names lock only when no offerId is present. The offer_id marker
  // wins even over a robot-check title.
  const std::vector<Case> cases = {
      {"the check", RobotCheckHtml(), true},
      {"script names and no offer ID", TodayHtml(kTodayScripts, "商品详情"), true},
      {"script names on an item page", TodayHtml(kTodayScripts + "{\"offerId\":963}", "纽扣"), false},
      {"the marketplace's own marker comes first", "<title>验证码拦截</title> offer_id:\"7\",", false},
  };
  const std::string address = "http://detail.1688.com/offer/963.html";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    log.lines.clear();
    view.rows.clear();
    itemPages[address] = c.page;
    Press(InputMode::Item, address);
    EXPECT_EQ(!collector.LockLine().empty(), c.locked);
    EXPECT_EQ(log.Messages(), c.locked ? Lines{kLock} : Lines{});
    EXPECT_EQ(view.rows.size(), c.locked ? 0u : 1u);
  }
}

// The embedded browser's page source: the page as the browser shows it, its
// legacy serialisation and the page as received.
struct FakeBrowser : PageBrowser {
  // DocumentMarkup, LegacyMarkup and ReceivedPage return these three fields for the current
  // address.
  struct Texts {
    std::string shown, legacy, received;
  };
  // Looking up an unknown address with operator[] inserts empty Texts, so such a page reads as
  // empty.
  std::map<std::string, Texts> pages;
  std::string current;

  void Navigate(const std::string& address) override { current = address; }
  // Every load reports as finished at once.
  bool LoadFinished() override { return true; }
  std::string LocationName() override { return current; }
  std::string DocumentMarkup() override { return pages[current].shown; }
  std::string LegacyMarkup() override { return pages[current].legacy; }
  text::Bytes ReceivedPage() override { return pages[current].received; }
};

struct BrowserSource : ports::PageSource {
  FakeBrowser& browser;
  ports::LogSink& log;
  BrowserSource(FakeBrowser& b, ports::LogSink& l) : browser(b), log(l) {}
  text::Bytes LoadPage(const std::string& address) override {
    // Routes every page load through BrowserFetch with this source, its log and the given host.
    return BrowserFetch(browser, *this, log, address, "sec.taobao.com");
  }
  // Further page texts come from OtherBrowserText over the same browser.
  std::optional<text::Bytes> OtherPageText(int n) override { return OtherBrowserText(browser, n); }
  std::string LocationName() override { return browser.LocationName(); }
  void ProcessPendingEvents() override {}
  void EventPause(int) override {}
};

TEST(TodayThroughTheBrowser, RowsAndTheRobotCheckFromTheBrowsersTexts) {
  const std::string data = DataScript({OfferObject("11", "甲")});
  struct Case {
    const char* title;
    FakeBrowser::Texts page1;
    Rows rows;
    bool locked;
  };
  // The second case shows that data present only in the page as received still yields the row,
  // without the card price. The last two show that the check locks whether it is shown or appears
  // only in the page as received.
  const std::vector<Case> cases = {
      {"the shown page with the data and the cards",
       {TodayHtml(data + Card("甲", SplitPrice("2", ".5"))), TodayHtml(Card("甲", "")), TodayHtml(data)},
       {{"甲", "2.5", kOffer + "11.html", "11"}},
       false},
      {"the data in the page as received only",
       {TodayHtml(Card("甲", SplitPrice("2", ""))), TodayHtml(Card("甲", SplitPrice("2", ""))), TodayHtml(data)},
       {{"甲", "", kOffer + "11.html", "11"}},
       false},
      {"the robot check shown", {RobotCheckHtml(), RobotCheckHtml(), RobotCheckHtml()}, {}, true},
      {"the robot check in the page as received", {TodayHtml(""), TodayHtml(""), RobotCheckHtml()}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    FakeBrowser browser;
    // The discovery page has a page count of 1, with empty legacy and received texts.
    browser.pages[kShop + "/page/offerlist.htm"] = {Html("<em class=page-count>1</em>页"), "", ""};
    browser.pages[kShop + "/page/offerlist.htm?&pageNum=1"] = c.page1;
    FakeView view;
    BrowserSource source(browser, view.log);
    // Each case builds a fresh browser, view and collector, so no state carries over between
    // cases.
    ListingCollector collector(view, source, settings::ServiceSettings{});
    collector.AddToList(kShop + "/", InputMode::Shop);
    EXPECT_EQ(view.rows, c.rows);
    EXPECT_EQ(!collector.LockLine().empty(), c.locked);
    EXPECT_EQ(view.log.Messages().back() == kLock, c.locked);
  }
}

}  // namespace
}  // namespace varnel::listing
