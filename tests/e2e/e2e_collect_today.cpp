// varnel-cli collect against the pages market-sim serves in the shape of
// today's marketplace: a keyword list drawn by scripts, item pages without the
// offer_id marker, and the robot check at the requested address.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliStderr.h"
#include "market-sim/MarketSim.h"
#include "SimRunDir.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"

namespace varnel::e2e {
namespace {

using ports::ItemRow;
using Rows = std::vector<ItemRow>;

// When the security check stops a run, the command ends both of its outputs with this line.
const std::string kLock = "  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！\r\n";

// Only the detail host and the security-check host are set; every other address goes straight to
// market-sim's port.
class CollectToday : public support::SimRunDir {
 protected:
  void SetUp() override {
    SimRunDir::SetUp();
    if (HasFatalFailure()) return;
    WriteService("MarketDetailHost=detail.localhost:" + port +
                 "\r\nSecurityCheckHost=sec.localhost\r\nRequestTimeLimit=20\r\n");
  }

  // Standard error is kept in the run folder and overwritten by each call.
  CliOutput Collect(const std::string& kind, const std::string& address) {
    return RunCliWithStderr({"--run-dir", runDir, "collect", kind, address}, runDir + "/stderr.txt",
                            {{"VARNEL_COOKIE_FILE", runDir + "/cookies.txt"}});
  }
  Rows ListRows() {
    Rows rows;
    EXPECT_TRUE(itemlist::ReadListFile(runDir + "/items.txt", rows));
    return rows;
  }
  std::string Base() { return "http://127.0.0.1:" + port; }
  std::string Offer(const std::string& id) { return "http://detail.localhost:" + port + "/offer/" + id + ".html"; }
};

TEST_F(CollectToday, KeywordListDrawnByScripts) {
  // The keyword sits in the path, after "keywords=", under market-sim's /today/ pages.
  CliOutput run = Collect("list", Base() + "/today/search/keywords=连衣裙");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // A clean run writes nothing to standard error.
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_NE(run.out.find("  宝贝下载完成 【共提取了：  7  个宝贝】\r\n"), std::string::npos) << run.out;
  const Rows rows = ListRows();
  ASSERT_EQ(rows.size(), 7u);
  // The characters &, | and ? in a name reach the list file unchanged.
  EXPECT_EQ(rows[0], (ItemRow{"2015秋季新款韩版修身连衣裙 A&B|C?", "45.00", Offer("520100001"), "520100001"}));
  EXPECT_EQ(rows[1], (ItemRow{"纯棉短袖T恤 男女同款", "12.00", Offer("520100002"), "520100002"}));
  EXPECT_EQ(rows[6], (ItemRow{"针织开衫", "52.00", Offer("520100007"), "520100007"}));
}

TEST_F(CollectToday, RobotCheckEndsTheCollectionAndKeepsEarlierRows) {
  // This single item's row must survive the robot check that follows.
  ASSERT_EQ(Collect("item", Base() + "/today/offer/520200001.html").status, 0);
  // Page 1 is read, page 2 is the robot check.
  CliOutput run = Collect("list", Base() + "/today/search/robotFrom=2/keywords=x");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(run.out.ends_with(kLock)) << run.out;
  EXPECT_TRUE(run.err.ends_with(kLock)) << run.err;
  // rfind starts at size()-3 to skip the final "\r\n", so this takes the last line of standard
  // output alone. For output "...\r\nX\r\n" it yields "X\r\n", which must be all of standard
  // error.
  EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 3) + 1), run.err);
  const Rows rows = ListRows();
  // The four rows are the earlier item plus the three rows from page 1, ending with 520100003.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].offerId, "520200001");
  EXPECT_EQ(rows[3].offerId, "520100003");

  // The check at a shop's, a list's and an item's address.
  for (const auto& [kind, address] : std::vector<std::pair<std::string, std::string>>{
           {"shop", "http://robot.localhost:" + port + "/"},
           {"list", "http://robot.localhost:" + port + "/page/offerlist_5.htm"},
           {"item", "http://robot.localhost:" + port + "/offer/520100001.html"}}) {
    SCOPED_TRACE(kind);
    run = Collect(kind, address);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.ends_with(kLock)) << run.out;
    // The check comes before any page count is printed.
    EXPECT_EQ(run.out.find("共搜索到"), std::string::npos) << run.out;
    EXPECT_TRUE(run.err.ends_with(kLock)) << run.err;
  }
  // None of the three checked runs added a row.
  EXPECT_EQ(ListRows().size(), 4u);
}

TEST_F(CollectToday, ItemPagesWithoutTheMarketplacesMarker) {
  const std::string withData = Base() + "/today/offer/520100002.html";
  const std::string withoutData = Base() + "/today/offer/520400001.html?data=no";
  EXPECT_EQ(Collect("item", withData).status, 0);
  EXPECT_EQ(Collect("item", withoutData).status, 0);
  CliOutput run = Collect("item", Base() + "/today/offer/999.html");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("  地址输入不正确，未识别到宝贝！\r\n"), std::string::npos) << run.out;
  // Each of the two pages that were read gives a row with its name and price, in the order
  // collected; the unknown offer 999 adds nothing.
  EXPECT_EQ(ListRows(), (Rows{{"纯棉短袖T恤 男女同款", "12.00", withData, "520100002"},
                              {"蓝牙耳机 无线运动", "99.00", withoutData, "520400001"}}));
}

}  // namespace
}  // namespace varnel::e2e
