// What collection does with what a page sends beyond reason: a page count
// without end, and titles or addresses that would break the list file.
#include <gtest/gtest.h>

#include "ListingFakes.h"
#include "ListingPages.h"
#include "core/itemlist/ListFile.h"
#include "core/listing/ListingCollector.h"
#include "core/settings/ServiceSettings.h"

namespace varnel::listing {
namespace {

using ports::ItemRow;
using namespace testing;

const std::string kShop = "http://shop1.example.com";
const std::string kOffer = "http://detail.1688.com/offer/";

// `MakeCollector` builds a collector with given service settings on the fixture's view, pages and
// item pages; `collector` is declared last so that these exist first.
class ListingLimits : public ::testing::Test {
 protected:
  // A collector with these service values, reading this fixture's pages.
  ListingCollector MakeCollector(settings::ServiceSettings settings = {}) {
    return ListingCollector{view, pages, std::move(settings), [this](const std::string& address) {
                              auto it = itemPages.find(address);
                              return it == itemPages.end() ? text::Bytes() : text::Utf8ToGbk(it->second);
                            }};
  }

  FakeView view;
  RecordingLog& log = view.log;
  FakePages pages;
  std::map<std::string, std::string> itemPages;
  ListingCollector collector = MakeCollector();
};

TEST_F(ListingLimits, PageCountIsCutToMaxListingPages) {
  struct Case {
    int limit;  // 0: the built-in 500
    const char* claimed;
    long long read;
    const char* startLine;
  } cases[] = {
      {0, "999999999", 500,
       "  宝贝页码从第 1 页到第  500  页下载，总页码数是 999999999 页！（超过页数上限 MaxListingPages=500，只读取前 500 页）\r\n"},
      {3, "4", 3,
       "  宝贝页码从第 1 页到第  3  页下载，总页码数是 4 页！（超过页数上限 MaxListingPages=3，只读取前 3 页）\r\n"},
      {3, "3", 3, "  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    settings::ServiceSettings service;
    // A limit of 0 keeps the built-in default.
    if (c.limit) service.maxListingPages = c.limit;
    ListingCollector collector = MakeCollector(service);
    log.lines.clear();
    pages.loaded.clear();
    pages.pages = {{kShop + "/page/offerlist.htm", Html(std::string("<em class=page-count>") + c.claimed + "</em>页")}};
    collector.AddToList(kShop + "/", InputMode::Shop);
    EXPECT_EQ(log.Messages().at(1), c.startLine);
    EXPECT_EQ(collector.State().pageCount, c.read);
    // The first page plus every page that is read.
    EXPECT_EQ(pages.loaded.size(), static_cast<size_t>(c.read) + 1);
    EXPECT_EQ(pages.loaded.back(), kShop + "/page/offerlist.htm?&pageNum=" + std::to_string(c.read));
    EXPECT_EQ(log.Messages().back(), "  宝贝下载完成 【共提取了：  0  个宝贝】\r\n");
  }
}

TEST_F(ListingLimits, ForgedTitlesAndAddressesNeverBreakTheList) {
  pages.pages[kShop + "/page/offerlist.htm?&pageNum=1"] =
      Html(OrdinaryItem(kOffer + "1.html", "evil||999000001||0.01||http://x/forged") + YuanPrice("1") +
           OrdinaryItem(kOffer + "2.html", "two\r\nlines|") + YuanPrice("2") +
           OrdinaryItem(kOffer + "3\t4.html", "tab in the ID") + YuanPrice("3") +
           OrdinaryItem(kOffer + "5.html\r\nx||6||7||http://y", "line break in the address") + YuanPrice("4"));
  collector.AddToList(kShop + "/", InputMode::Shop);
  // In titles, "||", a line break and a lone "|" each become one space. A row whose ID holds a
  // tab, or whose address holds a line break, is refused whole rather than changed.
  const std::vector<ItemRow> expected = {{"evil 999000001 0.01 http://x/forged", "1", kOffer + "1.html", "1"},
                                         {"two lines ", "2", kOffer + "2.html", "2"}};
  EXPECT_EQ(view.rows, expected);
  // Written and read back: the same rows, no phantom one.
  EXPECT_EQ(itemlist::ParseListFile(itemlist::ListFileBytes(view.rows)), expected);
  // The rows left out are named in the log, on one line each.
  std::vector<std::string> refused;
  for (const std::string& message : log.Messages())
    if (message.rfind("  宝贝没有加入列表，", 0) == 0) refused.push_back(message);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0], "  宝贝没有加入列表，ID含有列表文件不能保存的字符（换行、控制字符或“||”）：tab in the ID\r\n");
  EXPECT_EQ(refused[1].rfind("  宝贝没有加入列表，地址含有", 0), 0u) << refused[1];
  EXPECT_EQ(log.Messages().back(), "  宝贝下载完成 【共提取了：  2  个宝贝】\r\n");
  EXPECT_EQ(view.batches, std::vector<std::size_t>{2});  // the rows left out are not handed over
  // Progress, like the batch, counts only the rows that were kept.
  EXPECT_EQ(view.progress.back().rows, 2u);

  // A single item's title likewise.
  const std::string address = kOffer + "9.html";
  itemPages[address] = "<title>a||1||2||http://p\r\n</title> offer_id:\"9\",";
  collector.AddToList(address, InputMode::Item);
  // A single item's title is cleaned the same way: the separators and the trailing line break
  // become spaces.
  EXPECT_EQ(view.rows.back(), (ItemRow{"a 1 2 http://p ", "", address, "9"}));
}

}  // namespace
}  // namespace varnel::listing
