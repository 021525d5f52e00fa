/*
 * Tests `ListingCollector::AddToList` across its three modes. In list and shop modes it checks the
 * address, loads a first page through `PageSource` to find the item and page counts, then reads
 * each listing page. It hands each page's rows to `CollectView` in one batch, logs every step and
 * reports progress. In item mode it fetches one item page through the injected fetcher instead.
 * The fixture shares one collector across the cases of a test, so cases clear the log, the loaded
 * addresses or the state that would otherwise carry over.
 */
#include "core/listing/ListingCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ListingFakes.h"
#include "ListingPages.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {
namespace {

using ports::ItemRow;
using namespace testing;
using Lines = std::vector<std::string>;
using Progress = std::vector<ports::CollectProgress>;
using Stage = ports::CollectProgress::Stage;

// The item-page prefix that the rows' addresses and IDs are built from.
const std::string kOffer = "http://detail.1688.com/offer/";

class Collection : public ::testing::Test {
 protected:
  // Runs "添加到列表" with the address in the mode, which the window then
  // shows (as `liveMode`) until the test changes it.
  void Press(InputMode mode, const std::string& address) {
    // The mode is set before the call because the collector asks for it again through the callback
    // while it crawls, and tests change `liveMode` mid-crawl.
    liveMode = mode;
    collector.AddToList(address, mode, [this] { return liveMode; });
  }

  FakeView view;
  RecordingLog& log = view.log;
  InputMode liveMode = InputMode::None;
  FakePages pages;
  std::vector<std::string> itemFetches;
  std::map<std::string, std::string> itemPages;
  // The collector is declared after `view`, `pages`, `itemFetches` and `itemPages`, so they
  // already exist when it is built from them. The fetcher records each address and returns the
  // page as GBK bytes, or empty bytes for an address it does not know.
  ListingCollector collector{view, pages, settings::ServiceSettings{}, [this](const std::string& address) {
                               itemFetches.push_back(address);
                               auto it = itemPages.find(address);
                               return it == itemPages.end() ? text::Bytes() : text::Utf8ToGbk(it->second);
                             }};
};

TEST(TextBetweenMarkers, OnTheMarkersOfCollection) {
  struct Case {
    std::string text, before, after, expected;
  };
  // Markers match case-insensitively, but spacing must match exactly ("<title>" misses "<title
  // >"). "#引号" in a marker matches a double quote. A missing closing marker gives "" rather than
  // the rest of the text. An empty opening marker starts at the beginning of the text, and an
  // empty closing marker gives "".
  const std::vector<Case> cases = {
      {"var a={offer_id:\"5123\",x:1}", "offer_id:#引号", "#引号,", "5123"},
      {"<HTML><TITLE>女式风衣</TITLE>", "<title>", "</title>", "女式风衣"},
      {"<title >长裙</title>", "<title>", "</title>", ""},
      {"<title >长裙</title>", "<title >", "</title>", "长裙"},
      {"<em class=\"offer-count\">120</em>条", "offer-count\">", "</em>条", "120"},
      {"<em class=page-count>7</em>", "<em class=page-count>", "</em>页", ""},  // no closing marker
      {"<B class=UI-PAGE-S-LEN>4</B>", "<b class=ui-page-s-len>", "</b>", "4"},
      {"http://shop1.example.com:8080/page/x", "http://", "/", "shop1.example.com:8080"},
      {"http://shop1.example.com", "http://", "/", ""},
      {"http://s.com/search.htm?&scid=42&x", "&scid=", "&", "42"},
      {"http://s.com/search.htm?&scid=42", "&scid=", "&", ""},
      {"id=777&rn=1", "", "&", "id=777"},
      {"anything", "any", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::TextBetween(c.text, c.before, c.after), c.expected) << c.text << " / " << c.before;
  }
}

TEST_F(Collection, ListAddressClassification) {
  struct Case {
    const char* address;
    int kind;
    std::string key;
    bool rejected;  // "分类地址输入不正确"
  };
  // Kind 1 takes its key from "&scid=" up to the next "&", so a scid led by "?" or ending the
  // address is rejected. Kind 2 comes from catId, which wins over scid, or from "category-N.htm".
  // Kind 3 keys on the whole trimmed address.
  const std::vector<Case> cases = {
      {"http://s.com/search.htm?scid=42", 1, "", true},   // scid first, after "?"
      {"http://s.com/search.htm?&scid=42", 1, "", true},  // scid last
      {"http://s.com/search.htm?&scid=42&viewType=grid", 1, "42", false},
      {"http://s.com/search.htm?&scid=42&catId=7&x=1", 2, "7", false},  // catId overrides scid
      {"http://s.com/search.htm?&catId=7&scid=42&", 2, "7", false},
      {"http://s.com/category-991.htm", 2, "991", false},
      {"http://s.com/page/offerlist_3.htm", 3, "http://s.com/page/offerlist_3.htm", false},
      {"  http://s.com/search.htm?keywords=abc  ", 3, "http://s.com/search.htm?keywords=abc", false},
      {"http://s.com/search.htm?&SCID=42&", 0, "", true},  // the tests are case-sensitive
      {"http://s.com/", 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    log.lines.clear();
    pages.loaded.clear();
    Press(InputMode::List, c.address);
    EXPECT_EQ(collector.State().listKind, c.kind);
    EXPECT_EQ(collector.State().listKey, c.key);
    if (c.rejected) {
      EXPECT_EQ(log.Messages(), Lines{"  分类地址输入不正确，未识别到宝贝！\r\n"});
      EXPECT_TRUE(pages.loaded.empty());
    } else {
      // The list's own address is loaded untrimmed first.
      ASSERT_FALSE(pages.loaded.empty());
      // The trimmed address is the key, yet the address loaded first keeps its surrounding spaces.
      EXPECT_EQ(pages.loaded.front(), c.address);
    }
  }
}

TEST_F(Collection, ShopAddressClassification) {
  struct Case {
    const char* address;
    std::string host;  // empty: rejected
  };
  // The collector runs with the built-in hosts.
  ASSERT_EQ(settings::ServiceSettings{}.marketDetailHost, "detail.1688.com");
  ASSERT_EQ(settings::ServiceSettings{}.tmallDetailHost, "detail.tmall.com");
  const std::vector<Case> cases = {
      {"http://shop1.example.com", ""},
      {"http://detail.1688.com/offer/1.html", ""},
      {"http://detail.tmall.com/item.htm?id=1", ""},
      {"https://shop1.example.com/", ""},
      {" http://shop1.example.com/ ", "shop1.example.com"},
      {"HTTP://shop2.example.com:81/page/index.htm", "shop2.example.com:81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    log.lines.clear();
    pages.loaded.clear();
    Press(InputMode::Shop, c.address);
    if (c.host.empty()) {
      EXPECT_EQ(log.Messages(), Lines{"  店铺地址输入不正确，未识别到宝贝！\r\n"});
      EXPECT_TRUE(pages.loaded.empty());
    } else {
      EXPECT_EQ(collector.State().host, c.host);
      ASSERT_FALSE(pages.loaded.empty());
      EXPECT_EQ(pages.loaded.front(), "http://" + c.host + "/page/offerlist.htm");
    }
  }
}

TEST_F(Collection, BlankAddressOrNoModeDoesNothing) {
  // The ideographic space counts as blank too.
  Press(InputMode::Shop, " 　 ");
  Press(InputMode::None, "http://shop1.example.com/");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(pages.loaded.empty());
  EXPECT_TRUE(itemFetches.empty());
}

TEST_F(Collection, PageDiscovery) {
  struct Case {
    const char* title;
    std::string firstPage;
    Lines messages;  // the first lines logged
    long long pageCount;
  };
  const std::string shopFirst = "http://shop1.example.com/page/offerlist.htm";
  // The item count comes from the offer-count or erinfo_wplist marker, and the page count from
  // page-count or ui-page-s-len. With no page count the crawl reads one page, unless the count is
  // 0: then it stops with a page count of 0.
  const std::vector<Case> cases = {
      {"count and page count markers",
       "<em class=\"offer-count\">45</em>条 <em class=page-count>3</em>页",
       {"  共搜索到：45 个商品\r\n", "  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！\r\n"},
       3},
      {"alternative markers of the shop set",
       "<a class=erinfo_wplist\"> 12 条</a> <b class=ui-page-s-len>2</b>",
       {"  共搜索到：12 个商品\r\n", "  宝贝页码从第 1 页到第  2  页下载，总页码数是 2 页！\r\n"},
       2},
      {"no page-count marker gives one page",
       "<em class=\"offer-count\">5</em>条",
       {"  共搜索到：5 个商品\r\n", "  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n"},
       1},
      {"a count of 0 without page count stops",
       "<a class=erinfo_wplist\">0条</a>",
       {"  共搜索到：0 个商品\r\n", "  该分类未识别到宝贝！\r\n"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    log.lines.clear();
    // The shared collector keeps these from the previous case, so they are reset before each one.
    collector.State().pageCount = 0;
    collector.State().currentPage = 0;
    pages.pages = {{shopFirst, Html(c.firstPage)}};
    Press(InputMode::Shop, "http://shop1.example.com/");
    Lines messages = log.Messages();
    ASSERT_GE(messages.size(), c.messages.size());
    EXPECT_EQ(Lines(messages.begin(), messages.begin() + c.messages.size()), c.messages);
    EXPECT_EQ(collector.State().pageCount, c.pageCount);
    EXPECT_EQ(collector.State().currentPage, c.pageCount);
  }
}

TEST_F(Collection, ListDiscoveryUsesTheListMarkers) {
  const std::string address = "http://s.com/search.htm?&catId=7&x";
  // In list mode the count sits between "共搜索到<em>" and the product text; the spaces and the stray
  // `</span>` around "0" are removed before it is logged.
  pages.pages[address] = Html("共搜索到<em> 0 </span></em>个符合条件的产品");
  Press(InputMode::List, address);
  EXPECT_EQ(log.Messages(), (Lines{"  共搜索到：0 个商品\r\n", "  该分类未识别到宝贝！\r\n"}));
}

TEST_F(Collection, EmptyFirstPageIsReportedAndCrawlsOnePage) {
  Press(InputMode::Shop, "http://shop1.example.com/");
  // An empty first page logs the rejected-shop message and an empty count, yet one page is still
  // read, and it finds nothing.
  EXPECT_EQ(log.Messages(),
            (Lines{"  店铺地址输入不正确，未识别到宝贝！\r\n", "  共搜索到： 个商品\r\n",
                   "  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n",
                   "  线程：1  正在读取宝贝列表 第：  1 /1 页\r\n", "  线程：1  读取成功，成功提取了：  0  个宝贝\r\n",
                   "  宝贝下载完成 【共提取了：  0  个宝贝】\r\n"}));
  log.lines.clear();
  Press(InputMode::List, "http://s.com/search.htm?&scid=3&a");
  // In list mode the same message ends with "1".
  EXPECT_EQ(log.Messages().front(), "  店铺地址输入不正确，未识别到宝贝！1\r\n");
}

TEST_F(Collection, CrawlOfThreePages) {
  const std::string host = "http://shop1.example.com";
  pages.pages[host + "/page/offerlist.htm"] = Html("<em class=page-count>3</em>页");
  for (int n = 1; n <= 3; ++n) {
    const std::string id = std::to_string(n);
    // Page N holds item N1, titled aN and priced N, and item N2, titled b with no price; this
    // makes two rows per page.
    pages.pages[host + "/page/offerlist.htm?&pageNum=" + id] = Html(
        OrdinaryItem(kOffer + id + "1.html", "a" + id) + YuanPrice(id) + OrdinaryItem(kOffer + id + "2.html", "b"));
  }
  Press(InputMode::Shop, host + "/");
  EXPECT_EQ(pages.loaded, (Lines{host + "/page/offerlist.htm", host + "/page/offerlist.htm?&pageNum=1",
                                 host + "/page/offerlist.htm?&pageNum=2", host + "/page/offerlist.htm?&pageNum=3"}));
  Lines messages = log.Messages();
  // The first two lines are the discovery lines. Each "读取成功" line carries the running size of the
  // list, not the page's own count.
  EXPECT_EQ(Lines(messages.begin() + 2, messages.end()),
            (Lines{"  线程：1  正在读取宝贝列表 第：  1 /3 页\r\n", "  线程：1  读取成功，成功提取了：  2  个宝贝\r\n",
                   "  线程：1  正在读取宝贝列表 第：  2 /3 页\r\n", "  线程：1  读取成功，成功提取了：  4  个宝贝\r\n",
                   "  线程：1  正在读取宝贝列表 第：  3 /3 页\r\n", "  线程：1  读取成功，成功提取了：  6  个宝贝\r\n",
                   "  宝贝下载完成 【共提取了：  6  个宝贝】\r\n"}));
  ASSERT_EQ(view.rows.size(), 6u);
  EXPECT_EQ(view.rows[4], (ItemRow{"a3", "3", kOffer + "31.html", "31"}));
  // The rows go out once per page, and the progress names each page.
  EXPECT_EQ(view.batches, (std::vector<std::size_t>{2, 2, 2}));
  // Each ReadingPage entry holds the page number, the page count and the rows found before that
  // page; Ended holds the totals.
  EXPECT_EQ(view.progress, (Progress{{Stage::FindingPages, 0, 0, 0, false},
                                     {Stage::ReadingPage, 1, 3, 0, false},
                                     {Stage::ReadingPage, 2, 3, 2, false},
                                     {Stage::ReadingPage, 3, 3, 4, false},
                                     {Stage::Ended, 3, 3, 6, false}}));
  // Every line begins with the timestamp.
  for (const std::string& line : log.lines) EXPECT_EQ(line.find(text::LogTimestamp().substr(0, 4)), 0u) << line;
  // A finished crawl does nothing more.
  collector.CrawlListing(1);
  // `currentPage` already equals `pageCount`, so reading again from page 1 loads nothing.
  EXPECT_EQ(pages.loaded.size(), 4u);
}

// A browser's own serialisation may keep the item count but lose the page
// count and the rows (it quotes attribute values); the first of the page's
// texts that finds the most is used for discovery and for the rows alike.
TEST_F(Collection, PageTextThatFindsTheMostIsUsedWhole) {
  const std::string host = "http://shop1.example.com";
  const std::string first = host + "/page/offerlist.htm", second = first + "?&pageNum=2";
  const std::string received = "<em class=\"offer-count\">4</em>条 <em class=page-count>2</em>页 " +
                               OrdinaryItem(kOffer + "11.html", "a") + YuanPrice("1");
  // Its own text quotes the page-count class, which the unquoted marker misses. The first other
  // text finds only the page count, and the second also finds the count and a row, so the second
  // is used.
  pages.pages[first] = Html("<em class=\"offer-count\">4</em>条 <em class=\"page-count\">2</em>页");
  pages.otherTexts[first] = {Html("<EM class=page-count>2</EM>页"), Html(received)};
  pages.pages[first + "?&pageNum=1"] = Html(received);
  // Page 2: the second text has rows, the third rows and the page count: the
  // third is used whole, nothing of the second is mixed in.
  pages.pages[second] = Html("nothing");
  pages.otherTexts[second] = {Html(OrdinaryItem(kOffer + "21.html", "b")),
                              Html(OrdinaryItem(kOffer + "99.html", "z") + "<em class=page-count>2</em>页")};
  Press(InputMode::Shop, host + "/");
  EXPECT_EQ(log.Messages()[0], "  共搜索到：4 个商品\r\n");
  EXPECT_EQ(collector.State().pageCount, 2);
  // Page 1's row comes from `received`; page 2's row "z" comes from its third text, which has no
  // price.
  EXPECT_EQ(view.rows,
            (std::vector<ItemRow>{{"a", "1", kOffer + "11.html", "11"}, {"z", "", kOffer + "99.html", "99"}}));

  // A text that finds everything ends the tries.
  view.rows.clear();
  pages.otherTextRequests = 0;
  pages.pages[first] = pages.pages[second] = Html(received);
  Press(InputMode::Shop, host + "/");
  EXPECT_EQ(view.rows.size(), 1u);  // page 2 repeats page 1's offer, which is added once
  // Both pages' own texts already find everything, so no other text is asked for.
  EXPECT_EQ(pages.otherTextRequests, 0);

  // An empty text does not end the tries: the next one is still read.
  view.rows.clear();
  pages.pages[first] = Html("");
  // The own text and the first other text are empty; the second other text still supplies the page
  // count.
  pages.otherTexts[first] = {"", Html(received)};
  pages.pages[second] = Html("nothing");
  Press(InputMode::Shop, host + "/");
  EXPECT_EQ(collector.State().pageCount, 2);
}

TEST_F(Collection, ListPageAddressesByKind) {
  struct Case {
    std::string address, page2;
  };
  // Kinds 1 and 2 read pages of a built search address (search=y, scid or catId, grid view,
  // hot-sell order, pageNum). Kind 3 appends "?&pageNum=N" to the trimmed address.
  const std::vector<Case> cases = {
      {"http://s.com/search.htm?&scid=42&v",
       "http://s.com/search.htm?&search=y&scid=42&viewType=grid&orderType=_hotsell&pageNum=2"},
      {"http://s.com/category-991.htm",
       "http://s.com/search.htm?&search=y&catId=991&viewType=grid&orderType=_hotsell&pageNum=2"},
      {"http://s.com/page/offerlist_3.htm ", "http://s.com/page/offerlist_3.htm?&pageNum=2"},
  };
  for (const Case& c : cases) {
    pages.loaded.clear();
    pages.pages = {{c.address, Html("<b class=ui-page-s-len>2</b>")}};
    Press(InputMode::List, c.address);
    // The first page, then pages 1 and 2, so the third load is page 2.
    ASSERT_EQ(pages.loaded.size(), 3u) << c.address;
    EXPECT_EQ(pages.loaded[2], c.page2);
  }
}

TEST_F(Collection, RunningTotalCountsRowsAlreadyInTheList) {
  // Five rows are already in the list. The log's running total is the list size that `RowsFound`
  // returns (5 + 4 = 9), while progress counts only this crawl's 4 rows.
  view.rows.assign(5, ItemRow{"old", "", "a", "1"});
  const std::string host = "http://shop1.example.com";
  pages.pages[host + "/page/offerlist.htm?&pageNum=1"] =
      Html(ShopStreetItem("1", "a") + ShopStreetItem("2", "b") + ShopStreetItem("3", "c") + ShopStreetItem("4", "d"));
  Press(InputMode::Shop, host + "/");
  Lines messages = log.Messages();
  EXPECT_EQ(messages[messages.size() - 2], "  线程：1  读取成功，成功提取了：  9  个宝贝\r\n");
  EXPECT_EQ(messages.back(), "  宝贝下载完成 【共提取了：  9  个宝贝】\r\n");
  EXPECT_EQ(view.batches, std::vector<std::size_t>{4});
  EXPECT_EQ(view.progress.back(), (ports::CollectProgress{Stage::Ended, 1, 1, 4, false}));
}

// Every collection of a shop or a list ends with its own progress, never
// with the page count of an earlier crawl; a single item tells none.
TEST_F(Collection, ProgressAtEveryEnd) {
  const std::string host = "http://shop1.example.com";
  // This crawl leaves a page count of 2, which none of the later endings may report.
  pages.pages[host + "/page/offerlist.htm"] = Html("<em class=page-count>2</em>页");
  Press(InputMode::Shop, host + "/");
  ASSERT_EQ(collector.State().pageCount, 2);
  pages.pages.clear();
  pages.pages["http://s.com/category-5.htm"] = Html("共搜索到<em>0</span></em>个符合条件的产品");
  itemPages["http://detail.1688.com/offer/9.html"] = "<title>x</title> offer_id:\"9\",";
  struct Case {
    InputMode mode;
    const char* address;
    Progress progress;
  };
  // Rejected addresses end at once with zeros. A count of 0 ends after FindingPages. An empty shop
  // page reads one page. A single item or no mode reports no progress.
  const std::vector<Case> cases = {
      {InputMode::Shop, "http://shop1.example.com", {{Stage::Ended, 0, 0, 0, false}}},
      {InputMode::List, "http://s.com/", {{Stage::Ended, 0, 0, 0, false}}},
      {InputMode::List,
       "http://s.com/category-5.htm",
       {{Stage::FindingPages, 0, 0, 0, false}, {Stage::Ended, 0, 0, 0, false}}},
      {InputMode::Shop,
       "http://shop1.example.com/",
       {{Stage::FindingPages, 0, 0, 0, false}, {Stage::ReadingPage, 1, 1, 0, false}, {Stage::Ended, 1, 1, 0, false}}},
      {InputMode::Item, "http://detail.1688.com/offer/9.html", {}},
      {InputMode::None, "http://shop1.example.com/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    view.progress.clear();
    Press(c.mode, c.address);
    EXPECT_EQ(view.progress, c.progress);
  }
}

TEST_F(Collection, ModeReadAgainForEveryPage) {
  const std::string host = "http://shop1.example.com";
  pages.pages[host + "/page/offerlist.htm"] = Html("<em class=page-count>2</em>页");
  pages.pages[host + "/page/offerlist.htm?&pageNum=1"] = Html(OrdinaryItem(kOffer + "1.html", "a"));
  // The user picks the single-item mode while page 1 loads: page 2 has no
  // listing address, so nothing is loaded and page 1's rows are not repeated.
  pages.onLoad = [this](const std::string& address) {
    if (address.ends_with("pageNum=1")) liveMode = InputMode::Item;
  };
  Press(InputMode::Shop, host + "/");
  // Only the first page and page 1 are loaded.
  EXPECT_EQ(pages.loaded.size(), 2u);
  EXPECT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(log.Messages().back(), "  宝贝下载完成 【共提取了：  1  个宝贝】\r\n");
}

TEST_F(Collection, SecondPressWhileCollectingIsIgnored) {
  const std::string host = "http://shop1.example.com";
  // The ignored press brings another mode: the crawl goes on in its own.
  pages.onLoad = [this, host](const std::string&) {
    EXPECT_TRUE(collector.Collecting());
    collector.AddToList(host + "/", InputMode::Item, [] { return InputMode::None; });
  };
  Press(InputMode::Shop, host + "/");
  EXPECT_EQ(pages.loaded.size(), 2u);  // first page and page 1 only
  Lines messages = log.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kBusyMessage)), 2);
  // The view is told once that collecting began and once that it ended.
  EXPECT_EQ(view.collectingChanges, (std::vector<bool>{true, false}));
  EXPECT_FALSE(collector.Collecting());
}

TEST_F(Collection, SingleItem) {
  const std::string address = " http://detail.1688.com/offer/9.html";
  itemPages[address] = "<HTML><TITLE>女式风衣</TITLE><script>var d={offer_id:\"9\",x:1}</script>";
  Press(InputMode::Item, address);
  Press(InputMode::Item, address);
  // Each press fetches the page again and adds its row even when it repeats one. The row keeps the
  // untrimmed address. The title is read from `<title>` whatever its case, and the ID from the
  // offer_id marker.
  EXPECT_EQ(itemFetches, (Lines{address, address}));  // fetched untrimmed
  EXPECT_EQ(view.rows, (std::vector<ItemRow>(2, ItemRow{"女式风衣", "", address, "9"})));
  EXPECT_EQ(view.batches, (std::vector<std::size_t>{1, 1}));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(pages.loaded.empty());

  // A `<title >` tag with a space is read as well.
  itemPages[address] = "<title >长裙</title> offer_id:\"10\",";
  Press(InputMode::Item, address);
  EXPECT_EQ(view.rows.back().name, "长裙");

  // A blank ID, a blank title or an empty page each log the address error and add no row.
  const std::vector<std::string> bad = {"<title>x</title> offer_id:\" \",", "<title> </title> offer_id:\"1\",", ""};
  for (const std::string& page : bad) {
    log.lines.clear();
    itemPages[address] = page;
    Press(InputMode::Item, address);
    EXPECT_EQ(log.Messages(), Lines{"  地址输入不正确，未识别到宝贝！\r\n"}) << page;
  }
  EXPECT_EQ(view.rows.size(), 3u);
}

}  // namespace
}  // namespace varnel::listing
