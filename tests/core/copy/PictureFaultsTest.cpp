// Whole runs against picture servers that misbehave: every download ends at the
// time limit or the size cap, the item goes on as the options say, memory stays
// small, and "停止" ends a run in the middle of a download.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "CopyTestSupport.h"
#include "SimSuite.h"
#include "core/copy/CopyRun.h"
#include "core/text/AtomicFile.h"

namespace varnel::copy {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

class PictureFaultsTest : public support::SimSuite {
 protected:
  void SetUp() override {
    s_sim->ClearRequestLog();
    service.requestTimeLimit = 3;
    service.maxPictureBytes = 1 << 20;
    options.type = settings::PackageType::TaobaoAssistant;
    options.download = true;
    view.rows = {{"item 1", "1.00", "http://shop/1", "1"}};
  }
  std::unique_ptr<CopyRun> Start(const std::string& details, std::vector<std::string> gallery) {
    market.offers["1"] = {"坏图片", details, std::move(gallery), ""};
    CopyServices services = DefaultCopyServices(service);
    services.fetchOffer = market.Services().fetchOffer;
    services.fetchOfferReply = nullptr;  // the offers come from memory
    live.Set(options, dir.Path() + "/out.csv");
    auto run = std::make_unique<CopyRun>(view, live, PoolOf(1), services);
    EXPECT_TRUE(run->StartCopyRun(InputsOf(view.rows, dir.Path() + "/out", options.type)));
    return run;
  }
  // How many requests market-sim saw for addresses beginning with `prefix`.
  static size_t Requests(const std::string& prefix) {
    size_t count = 0;
    for (const std::string& line : s_sim->RequestLog()) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }
  static long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  }

  TempDir dir;
  settings::ServiceSettings service;
  settings::CopyOptions options;
  SettingsSnapshot live;
  RecordingCopyView view;
  FakeMarket market;
};

TEST_F(PictureFaultsTest, EveryFaultEndsAtTheLimitOrTheCap) {
  struct Case {
    const char* name;
    settings::FallPolicy fall;
    int retries;
  };
  for (const Case c : {Case{"delete", settings::FallPolicy::Delete, 0},
                       Case{"retry, then delete", settings::FallPolicy::RetryThenDelete, 1}}) {
    SCOPED_TRACE(c.name);
    view.log.clear();
    view.completion.reset();
    view.rows = {{"item 1", "1.00", "http://shop/1", "1"}};
    options.fall = c.fall;
    const std::string details = "<IMG src=\"" + Url("/fault/picture/drip?ms=500") + "\"><IMG src=\"" +
                                Url("/fault/picture/huge?ms=10&kb=64") + "\"><IMG src=\"" +
                                Url("/fault/picture/endless") + "\"><IMG src=\"" + Url("/img/ok.png") + "\">";
    s_sim->ClearRequestLog();
    const auto start = Clock::now();
    auto run = Start(details, {Url("/fault/picture/endless"), Url("/img/g.jpg")});
    run->WaitForWorkers();
    // The endless drip is ended by the run's limit of 3 s an attempt, or by
    // the built-in 90 s if that limit did not reach the pictures: only the
    // clock tells which, so one bound stays, far from both.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds((1 + c.retries) * 30));
    // Each faulty description picture was asked for once, and once more
    // when the options retry; none was left running.
    EXPECT_EQ(Requests("/fault/picture/drip"), 1u + c.retries);
    EXPECT_EQ(Requests("/fault/picture/huge"), 1u + c.retries);

    // Three faulty pictures taken out, the good one kept; the item is copied.
    std::string package;
    text::ReadWholeFile(dir.Path() + "/out.csv", package);
    EXPECT_EQ(package.find("/fault/picture/"), std::string::npos);
    EXPECT_NE(package.find("file://"), std::string::npos);
    ASSERT_TRUE(view.completion);
    EXPECT_EQ(view.completion->copiedCount, 1);
    // The two pictures over the cap say so; the dripping one just ran out of time.
    const std::vector<std::string> capped = view.LinesWith("图片超过大小限制（1048576 字节）：");
    EXPECT_EQ(capped.size(), (1u + c.retries) * 2 + 1) << capped.size();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' shadow memory and bookkeeping make the process far
    // larger than the run itself; the bound holds for the program as shipped.
    EXPECT_LT(PeakKilobytes(), 100 * 1024);
#endif
  }
}

TEST_F(PictureFaultsTest, PictureThatCannotBeWrittenFailsItsItem) {
  options.fall = settings::FallPolicy::Keep;
  // A file where the item's picture folder belongs: the picture comes but
  // cannot be saved.
  ASSERT_TRUE(text::MakeDirectory(dir.Path() + "/out"));
  ASSERT_TRUE(text::WriteFileAtomically(dir.Path() + "/out/坏图片", "not a folder"));
  auto run = Start("<IMG src=\"" + Url("/img/ok.png") + "\">", {Url("/img/g.jpg")});
  run->WaitForWorkers();
  EXPECT_EQ(view.LinesWith("图片文件写入失败：").size(), 1u);
  ASSERT_TRUE(view.completion);
  EXPECT_EQ(view.completion->copiedCount, 0);
  EXPECT_EQ(view.completion->failedCount, 1);
  EXPECT_EQ(view.rows.size(), 1u);  // it stays in the list
  std::string package;
  text::ReadWholeFile(dir.Path() + "/out.csv", package);
  EXPECT_EQ(package.find("ok.png"), std::string::npos);
}

TEST_F(PictureFaultsTest, OfferReplyOverTheCapIsAnEmptyReply) {
  service.maxOfferBytes = 1 << 20;
  options.fall = settings::FallPolicy::Keep;
  market.offers["1"] = {"s", "", {}, ""};
  CopyServices services = DefaultCopyServices(service);
  // The default request, sent to a reply of 2 MiB.
  services.fetchOfferReply = [fetch = services.fetchOfferReply](const std::string&) {
    return fetch(Url("/fault/big?mb=2"));
  };
  live.Set(options, dir.Path() + "/out.csv");
  CopyRun run(view, live, PoolOf(1), services);
  ASSERT_TRUE(run.StartCopyRun(InputsOf(view.rows, dir.Path() + "/out", options.type)));
  run.WaitForWorkers();
  EXPECT_EQ(view.LinesWith("个宝贝数据超过大小限制（1048576 字节）").size(), 1u);
  ASSERT_TRUE(view.completion);
  EXPECT_EQ(view.completion->copiedCount, 0);
  EXPECT_EQ(view.rows.size(), 1u);
}

// A reply that is no readable markup goes on as an empty one, and the log
// says why and at which byte; a readable reply adds no line.
TEST_F(PictureFaultsTest, OfferReplyThatCannotBeReadIsLoggedWithWhyAndWhere) {
  options.fall = settings::FallPolicy::Keep;
  struct Case {
    const char* name;
    const char* reply;
    std::size_t lines;
    const char* line;
  } cases[] = {
      {"broken", "<r>1 < 2</r>", 1, "  第1个宝贝数据无法读取：标签没有结束的“>”（第 5 字节）\r\n"},
      {"html", "Bad gateway", 1, "  第1个宝贝数据无法读取：第一个标签前有文字（第 0 字节）\r\n"},
      {"empty", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCopyView caseView;
    caseView.rows = view.rows;
    CopyServices services = DefaultCopyServices(service);
    services.fetchOfferReply = [reply = std::string(c.reply)](const std::string&) {
      net::FetchResult result;
      result.status = net::FetchStatus::Done;
      result.body = reply;
      return result;
    };
    live.Set(options, dir.Path() + "/" + c.name + ".csv");
    CopyRun run(caseView, live, PoolOf(1), services);
    ASSERT_TRUE(run.StartCopyRun(InputsOf(caseView.rows, dir.Path() + "/" + c.name, options.type)));
    run.WaitForWorkers();
    const std::vector<std::string> unread = caseView.LinesWith("个宝贝数据无法读取");
    ASSERT_EQ(unread.size(), c.lines);
    if (c.lines) {
      // Whichever worker took the row names itself first.
      EXPECT_EQ(unread[0].find("线程："), 0u) << unread[0];
      EXPECT_EQ(unread[0].substr(unread[0].find("  第")), c.line);
    }
  }
}

TEST_F(PictureFaultsTest, StopEndsTheRunInTheMiddleOfADownload) {
  service.requestTimeLimit = 60;
  options.fall = settings::FallPolicy::RetryThenDelete;
  auto run = Start("<IMG src=\"" + Url("/fault/picture/drip?ms=1000") + "\">", {});
  ASSERT_TRUE(WaitFor([&] { return !view.LinesWith("描述信息").empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto stopAt = Clock::now();
  run->StopCopyRun();
  run->WaitForWorkers();
  // The drip would hold the download to its limit of 60 s; ending at the
  // stop rather than there is what only the clock can tell, so one bound
  // stays, far from both.
  EXPECT_LT(Clock::now() - stopAt, std::chrono::seconds(20));
  EXPECT_TRUE(view.LinesWith("描述图片").empty());  // the item was abandoned mid-download
  EXPECT_EQ(Requests("/fault/picture/drip"), 1u);   // and not tried again
}

}  // namespace
}  // namespace varnel::copy
