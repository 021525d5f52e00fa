// varnel-cli collect against market-sim: a shop of every layout, category
// lists by scid and by catId, a single item and a locked shop.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "market-sim/MarketSim.h"
#include "SimRunDir.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"

namespace varnel::e2e {
namespace {

using ports::ItemRow;

// Each test gets its own run folder and a running market-sim from SimRunDir; every Collect in a
// test appends to the same items.txt, so later checks see the rows of earlier runs.
class CollectCommand : public support::SimRunDir {
 protected:
  void SetUp() override {
    SimRunDir::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this check keeps the
    // settings from being written when there is no run folder or server.
    if (HasFatalFailure()) return;
    // Only the detail host and the item host point at market-sim's port; the Tmall and
    // security-check hosts are bare localhost names. The settings lines end in "\r\n".
    WriteService("MarketDetailHost=detail.localhost:" + port +
                 "\r\nTmallDetailHost=tmall.localhost\r\nSecurityCheckHost=sec.localhost\r\nTaobaoItemHost=127.0.0.1:" +
                 port + "\r\nRequestTimeLimit=20\r\n");
  }

  CliResult Collect(const std::string& kind, const std::string& address) {
    // The log is cleared first so that Requested and RequestLog see only this run's requests;
    // CategoryListsByScidAndByCatId relies on this to show that a rejected address sent nothing.
    sim->ClearRequestLog();
    // The cookie store lives in the run folder, so a test can seed it before collecting.
    return RunCli({"--run-dir", runDir, "collect", kind, address}, {{"VARNEL_COOKIE_FILE", runDir + "/cookies.txt"}});
  }
  std::vector<ItemRow> ListRows() {
    std::vector<ItemRow> rows;
    // A list file that cannot be read is recorded as a non-fatal failure, and the rows read so far
    // are returned.
    EXPECT_TRUE(itemlist::ReadListFile(runDir + "/items.txt", rows));
    return rows;
  }
  static std::vector<std::string> Ids(const std::vector<ItemRow>& rows) {
    std::vector<std::string> ids;
    for (const ItemRow& row : rows) ids.push_back(row.offerId);
    return ids;
  }
  // Whether market-sim was asked for this shop page ("host/path?query").
  bool Requested(const std::string& entry) {
    std::vector<std::string> log = sim->RequestLog();
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
  std::string Shop(const std::string& name) { return "http://" + name + ".localhost:" + port + "/"; }
  // The addresses written into rows use the loopback address rather than a shop's host name.
  std::string Base() { return "http://127.0.0.1:" + port; }
};

TEST_F(CollectCommand, OrdinaryShopOfThreePages) {
  CliResult run = Collect("shop", Shop("putong"));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  共搜索到：7 个商品\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("第：  3 /3 页\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("  宝贝下载完成 【共提取了：  7  个宝贝】\r\n"), std::string::npos);
  // Four pages are expected: the bare first page, then pageNum=1 to 3.
  for (const char* page :
       {"putong.localhost/page/offerlist.htm", "putong.localhost/page/offerlist.htm?&pageNum=1",
        "putong.localhost/page/offerlist.htm?&pageNum=2", "putong.localhost/page/offerlist.htm?&pageNum=3"}) {
    EXPECT_TRUE(Requested(page)) << page;
  }
  std::vector<ItemRow> rows = ListRows();
  EXPECT_EQ(Ids(rows), (std::vector<std::string>{"520100001", "520100002", "520100003", "520100004", "520100005",
                                                 "520100006", "520100007"}));
  ASSERT_GE(rows.size(), 2u);
  // The whole second row is compared: name, price, address and offer ID.
  EXPECT_EQ(rows[1], (ItemRow{"纯棉短袖T恤 男女同款", "12.00", Base() + "/offer/520100002.html", "520100002"}));
}

// The user's cookie store (the sign-in window's session) goes with every
// listing request of the command line.
TEST_F(CollectCommand, StoredSessionGoesWithTheListingRequests) {
  // The expiry is an hour ahead so that the cookie is still live. The line is a tab-separated
  // cookie-file entry: domain, subdomain flag, path, secure flag, expiry, name and value.
  const std::string future = std::to_string(std::time(nullptr) + 3600);
  ASSERT_TRUE(text::WriteFileAtomically(runDir + "/cookies.txt",
                                        "putong.localhost\tFALSE\t/\tFALSE\t" + future + "\tsimsession\tkept\n", 0600));
  ASSERT_EQ(Collect("shop", Shop("putong")).status, 0);
  const auto requests = sim->LoggedRequests();
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) EXPECT_EQ(request.cookie, "simsession=kept") << request.line;
}

TEST_F(CollectCommand, ShopsOfTheOtherLayouts) {
  struct Case {
    const char* shop;
    std::vector<std::string> ids;
    bool taobaoAddress;
  };
  const std::vector<Case> cases = {
      {"wangpu", {"520200001", "520200002", "520200003", "520200004"}, false},
      {"jie", {"520300001", "520300002", "520300003"}, true},
      {"tmall", {"520400001", "520400002", "520400003"}, true},
  };
  // This counts the rows already in the list, since each shop's run appends to the rows of the
  // shops before it.
  size_t total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shop);
    CliResult run = Collect("shop", Shop(c.shop));
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<ItemRow> rows = ListRows();
    ASSERT_EQ(rows.size(), total + c.ids.size()) << run.out;
    std::vector<ItemRow> added(rows.begin() + static_cast<long>(total), rows.end());
    EXPECT_EQ(Ids(added), c.ids);
    for (const ItemRow& row : added) {
      EXPECT_FALSE(row.price.empty());
      EXPECT_FALSE(row.name.empty());
      // Shops marked taobaoAddress (jie and tmall) give "/item.htm?id=" addresses; wangpu gives
      // "/offer/<id>.html".
      EXPECT_EQ(row.address,
                c.taobaoAddress ? Base() + "/item.htm?id=" + row.offerId : Base() + "/offer/" + row.offerId + ".html");
    }
    total = rows.size();
    // The running total counts the rows that were in the list already.
    EXPECT_NE(run.out.find("成功提取了：  " + std::to_string(total) + "  个宝贝"), std::string::npos) << run.out;
  }
}

TEST_F(CollectCommand, CategoryListsByScidAndByCatId) {
  // The logged request shows that the command line rebuilds the query: it adds search=y,
  // orderType=_hotsell and pageNum=1, and keeps scid and viewType.
  CliResult run = Collect("list", Shop("putong") + "search.htm?&scid=11&viewType=grid");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Requested("putong.localhost/search.htm?&search=y&scid=11&viewType=grid&orderType=_hotsell&pageNum=1"));
  EXPECT_EQ(Ids(ListRows()), (std::vector<std::string>{"520100001", "520100003", "520100005"}));

  // The extra x=1 is not sent on, and viewType=grid is added although the address does not give
  // it.
  run = Collect("list", Shop("wangpu") + "search.htm?&catId=31&x=1");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  共搜索到：2 个商品\r\n"), std::string::npos) << run.out;
  EXPECT_TRUE(Requested("wangpu.localhost/search.htm?&search=y&catId=31&viewType=grid&orderType=_hotsell&pageNum=1"));
  // Wangpu's two rows follow putong's three from the first run.
  EXPECT_EQ(Ids(ListRows()),
            (std::vector<std::string>{"520100001", "520100003", "520100005", "520200001", "520200002"}));

  // Without the "&" after "?", the address is rejected before any request is made.
  run = Collect("list", Shop("putong") + "search.htm?scid=11");
  EXPECT_NE(run.out.find("  分类地址输入不正确，未识别到宝贝！\r\n"), std::string::npos) << run.out;
  EXPECT_TRUE(sim->RequestLog().empty());
}

TEST_F(CollectCommand, SingleItemAndBadAddress) {
  const std::string address = Base() + "/offer/520100002.html";
  CliResult run = Collect("item", address);
  ASSERT_EQ(run.status, 0) << run.out;
  // A single item's row has an empty price.
  EXPECT_EQ(ListRows(), (std::vector<ItemRow>{{"纯棉短袖T恤 男女同款", "", address, "520100002"}}));

  run = Collect("item", Base() + "/offer/999.html");
  EXPECT_NE(run.out.find("  地址输入不正确，未识别到宝贝！\r\n"), std::string::npos) << run.out;
  run = Collect("shop", "http://detail.localhost:" + port + "/offer/1.html");
  EXPECT_NE(run.out.find("  店铺地址输入不正确，未识别到宝贝！\r\n"), std::string::npos) << run.out;
  // Neither rejected address added a row, although both runs went ahead without a fatal failure.
  EXPECT_EQ(ListRows().size(), 1u);

  // A blank address gives exit status 1, and an unknown kind gives 2.
  EXPECT_EQ(Collect("item", "  ").status, 1);
  EXPECT_EQ(Collect("everything", address).status, 2);
}

TEST_F(CollectCommand, LockedShopShowsTheSecurityCheckLine) {
  CliResult run = Collect("shop", Shop("locked"));
  ASSERT_EQ(run.status, 0) << run.out;
  // A locked shop still exits with 0, unlike the robot check in the today tests, which exits with
  // 1.
  EXPECT_NE(run.out.find("  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！\r\n"), std::string::npos) << run.out;
  EXPECT_TRUE(ListRows().empty());
}

}  // namespace
}  // namespace varnel::e2e
