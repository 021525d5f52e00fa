// varnel-cli on a list that several commands use at once, and against pages
// and documents that send more than is reasonable: a copy while a collection
// appends, two copies of one list, a list that is a symbolic link, a shop
// that claims 999,999,999 pages, a preset document far beyond its cap and
// credential shifts outside 1..8.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "PackageText.h"
#include "CliStderr.h"
#include "market-sim/MarketSim.h"
#include "SimRunDir.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::ports::ItemRow;

using CliResult = varnel::e2e::CliOutput;

using varnel::support::CountOf;
using varnel::support::ReadBytes;

class SharedList : public varnel::support::SimRunDir {
 protected:
  // Each test starts market-sim with the latency it needs (StartMarket).
  bool StartsSimAtSetUp() const override { return false; }
  void SetUp() override {
    SimRunDir::SetUp();
    if (HasFatalFailure()) return;
    m_run = runDir;
    fs::create_directories(m_run / "out");
    // Copy options: no description pictures, Taobao Assistant package.
    WriteOptionsFile(false, 5, 1, 1, "");
  }

  // market-sim with the sample data set; `latencyMs` before every answer.
  void StartMarket(int latencyMs, const std::string& presetFile = {}) {
    marketsim::SimOptions options;
    options.dataDir = VARNEL_SIM_DATA_DIR;
    options.latencyMs = latencyMs;
    options.presetFile = presetFile;
    StartSim(options);
    if (HasFatalFailure()) return;
    WriteService("");
  }
  void WriteService(const std::string& extra) {
    const std::string host = "127.0.0.1:" + std::to_string(sim->Port());
    ASSERT_TRUE(varnel::text::WriteFileAtomically(
        (m_run / "options" / "service.ini").string(),
        "[service]\nServiceBaseUrl=" + sim->BaseUrl() + "\nOpenApiGatewayHost=" + host +
            "\nMarketDetailHost=detail.localhost:" + std::to_string(sim->Port()) + "\nTaobaoItemHost=" + host +
            "\nRequestTimeLimit=20\n" + extra));
  }

  std::string Shop(const std::string& name) const {
    return "http://" + name + ".localhost:" + std::to_string(sim->Port()) + "/";
  }
  std::string ListPath() const { return (m_run / "items.txt").string(); }
  std::string OutPath(const std::string& name) const { return (m_run / "out" / (name + ".csv")).string(); }

  // Runs varnel-cli in the run directory; each call keeps its standard error
  // in a file of its own, so that calls can run at the same time.
  CliResult Cli(std::vector<std::string> arguments) {
    static std::atomic<int> calls{0};
    const fs::path err = m_run / ("stderr-" + std::to_string(calls++) + ".txt");
    arguments.insert(arguments.begin(), {"--run-dir", m_run.string()});
    return varnel::e2e::RunCliWithStderr(arguments, err.string());
  }
  CliResult Copy(const std::string& list, const std::string& name) {
    return Cli({"copy", "--list", list, "--out", OutPath(name)});
  }
  std::future<CliResult> CopyInBackground(const std::string& name) {
    return std::async(std::launch::async, [this, name] { return Copy(ListPath(), name); });
  }

  // Waits until the copy has asked the gateway for an offer: it has read its
  // rows by then and holds the list's run lock.
  bool WaitForFirstOfferRequest() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& request : sim->RequestLog())
        if (request.find("offer.get") != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::vector<ItemRow> ListRows(const std::string& path) {
    std::vector<ItemRow> rows;
    EXPECT_TRUE(varnel::itemlist::ReadListFile(path, rows));
    return rows;
  }
  // `count` rows of the sample shop's offers 520100001..520100007, in turn.
  void WriteList(const std::string& path, int count) {
    std::vector<ItemRow> rows;
    for (int i = 0; i < count; ++i) {
      const std::string id = "52010000" + std::to_string(1 + i % 7);
      rows.push_back({"row " + std::to_string(i), "1.00", sim->BaseUrl() + "/offer/" + id + ".html", id});
    }
    ASSERT_TRUE(varnel::itemlist::WriteListFile(path, rows));
  }
  // Package rows of a Taobao Assistant package: its lines less the three of
  // the header.
  size_t PackageRows(const std::string& name) { return CountOf(ReadBytes(OutPath(name)), "\r\n") - 3; }

  fs::path m_run;
};

TEST_F(SharedList, CollectAppendsWhileCopyRuns) {
  StartMarket(250);
  WriteList(ListPath(), 25);
  auto copy = CopyInBackground("first");
  ASSERT_TRUE(WaitForFirstOfferRequest());

  const CliResult collect = Cli({"collect", "shop", Shop("wangpu"), "--list", ListPath()});
  ASSERT_EQ(collect.status, 0) << collect.err << collect.out;
  // The collection is done while the copy still runs.
  EXPECT_EQ(copy.wait_for(0s), std::future_status::timeout);
  const CliResult copied = copy.get();
  ASSERT_EQ(copied.status, 0) << copied.err << copied.out;
  ASSERT_NE(copied.out.find("成功下载： 25\n"), std::string::npos) << copied.out;

  // Every collected row is there, and none of the copied ones.
  std::vector<std::string> ids;
  for (const ItemRow& row : ListRows(ListPath())) ids.push_back(row.offerId);
  EXPECT_EQ(ids, (std::vector<std::string>{"520200001", "520200002", "520200003", "520200004"}));
  EXPECT_EQ(PackageRows("first"), 25u);
}

TEST_F(SharedList, SecondCopyOfOneListRefusesAtOnce) {
  StartMarket(250);
  WriteList(ListPath(), 15);
  auto first = CopyInBackground("first");
  ASSERT_TRUE(WaitForFirstOfferRequest());

  // Refused at once: the second ends while the first still runs.
  const CliResult second = Copy(ListPath(), "second");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another copy is running on the list " + ListPath()), std::string::npos) << second.err;
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

  const CliResult done = first.get();
  ASSERT_EQ(done.status, 0) << done.err << done.out;
  // Each row is in exactly one package: all in the first, no second one.
  EXPECT_EQ(PackageRows("first"), 15u);
  EXPECT_FALSE(fs::exists(OutPath("second")));
  EXPECT_TRUE(ListRows(ListPath()).empty());
  // Once the first has finished, the list can be copied again (it is empty).
  const CliResult again = Copy(ListPath(), "again");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("holds no items"), std::string::npos) << again.err;
}

TEST_F(SharedList, ListThatIsASymbolicLinkStaysOne) {
  StartMarket(0);
  fs::create_directories(m_run / "private");
  const std::string target = (m_run / "private" / "items.txt").string();
  ASSERT_TRUE(varnel::itemlist::WriteListFile(
      target, {{"copied", "1.00", sim->BaseUrl() + "/offer/520100002.html", "520100002"},
               {"fails for every key", "1.00", sim->BaseUrl() + "/offer/520500002.html", "520500002"}}));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  fs::create_symlink(target, ListPath());

  const CliResult copied = Copy(ListPath(), "linked");
  ASSERT_EQ(copied.status, 0) << copied.err << copied.out;
  EXPECT_TRUE(fs::is_symlink(ListPath()));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The target kept only the row that failed, so a later run does not copy
  // the other again.
  const std::vector<ItemRow> left = ListRows(target);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].offerId, "520500002");
}

TEST_F(SharedList, ShopClaimingEndlessPagesStopsAtTheCap) {
  StartMarket(0);
  const auto start = std::chrono::steady_clock::now();
  const CliResult collect = Cli({"collect", "shop", Shop("endless"), "--list", ListPath()});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(collect.status, 0) << collect.err << collect.out;
  EXPECT_NE(collect.out.find("  宝贝页码从第 1 页到第  500  页下载，总页码数是 999999999 页！（超过页数上限 "
                             "MaxListingPages=500，只读取前 500 页）\r\n"),
            std::string::npos)
      << collect.out.substr(0, 2000);
  EXPECT_NE(collect.out.find("第：  500 /500 页\r\n"), std::string::npos);
  std::vector<std::string> log = sim->RequestLog();
  EXPECT_EQ(log.size(), 501u);
  EXPECT_EQ(log.back(), "endless.localhost/page/offerlist.htm?&pageNum=500");
  EXPECT_EQ(ListRows(ListPath()).size(), 3u);
  std::cout << "collect of 500 listing pages took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

  // A lower cap from service.ini.
  WriteService("MaxListingPages=4\n");
  sim->ClearRequestLog();
  const CliResult capped = Cli({"collect", "shop", Shop("endless"), "--list", ListPath()});
  EXPECT_NE(capped.out.find("到第  4  页下载，总页码数是 999999999 页！"), std::string::npos) << capped.out;
  EXPECT_EQ(sim->RequestLog().size(), 5u);
}

TEST_F(SharedList, PresetDocumentBeyondItsCapIsRefused) {
  // Two million credentials, as a preset service gone wrong might send.
  const std::string big = (m_run / "big-logo.xml").string();
  std::string xml = "<logo>";
  xml.reserve(90u << 20);
  for (int i = 0; i < 2000000; ++i) xml += "<k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/>";
  ASSERT_TRUE(varnel::text::WriteFileAtomically(big, xml + "</logo>"));
  xml.clear();
  xml.shrink_to_fit();
  StartMarket(0, big);

  const CliResult preset = Cli({"preset"});
  EXPECT_EQ(preset.status, 1);
  EXPECT_NE(preset.err.find("1 MiB"), std::string::npos) << preset.err;
  EXPECT_NE(preset.err.find("预定信息 加载失败，请重新启动--"), std::string::npos) << preset.err;
  // The reading stopped at the cap (or at the announced length): what the
  // server could hand to the socket is at most the cap and what the
  // connection buffers, far from the whole document.
  const std::uint64_t size = fs::file_size(big);
  EXPECT_LT(sim->PresetBytesSent(), size / 4) << "of " << size << " bytes";
}

TEST_F(SharedList, CredentialShiftOutsideOneToEightIsWarnedAtStart) {
  StartMarket(0);
  struct Case {
    const char* shift;
    const char* warning;  // null: none
  } cases[] = {
      {"3", nullptr},
      {"0", "CredentialShift=0 不是 1 到 8 之间的正整数，改用默认值 3"},
      {"9", "CredentialShift=9 不在 1 到 8 之间，仍按 9 还原凭据"},
      {"99", "CredentialShift=99 不在 1 到 8 之间，仍按 99 还原凭据"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    WriteService(std::string("CredentialShift=") + c.shift + "\n");
    const CliResult preset = Cli({"preset"});
    EXPECT_EQ(preset.status, 0) << c.shift << preset.err;
    EXPECT_EQ(preset.out, "3\n") << c.shift;
    if (c.warning)
      EXPECT_NE(preset.err.find(std::string("varnel-cli: service.ini 的 ") + c.warning), std::string::npos)
          << preset.err;
    else
      EXPECT_EQ(preset.err, "") << c.shift;
  }
}

}  // namespace
