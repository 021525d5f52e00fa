// Whole runs with five workers against the in-memory marketplace.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "CopyTestSupport.h"
#include "core/copy/PackageFile.h"
#include "core/text/AtomicFile.h"

namespace varnel::copy {
namespace {

using namespace testing;

class CopyRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.type = settings::PackageType::TaobaoAssistant;
    options.fall = settings::FallPolicy::RetryThenDelete;
    options.qcl = settings::LinkTreatment::Leave;
    outputPath = dir.Path() + "/out.csv";
    pictureFolder = dir.Path() + "/out";
  }
  void AddRows(int count, const std::string& prefix = "") {
    for (int i = 1; i <= count; ++i) {
      const std::string id = prefix + std::to_string(i);
      view.rows.push_back({"item " + id, "1.00", "http://shop/" + id, id});
      market.offers[id] = {"subject " + id, "<p>d</p>", {}, ""};
    }
  }
  std::unique_ptr<CopyRun> MakeRun(int poolSize = 1) {
    return std::make_unique<CopyRun>(view, live, PoolOf(poolSize), market.Services());
  }
  // Starts a run over the list as the view shows it, with the options and the
  // output path as they stand.
  bool Start(CopyRun& run) {
    live.Set(options, outputPath);
    return run.StartCopyRun(InputsOf(view.rows, pictureFolder, options.type));
  }
  // Runs to the end; true when the run started.
  bool RunToEnd(CopyRun& run) {
    if (!Start(run)) return false;
    run.WaitForWorkers();
    return true;
  }
  std::string Package() {
    std::string bytes;
    text::ReadWholeFile(outputPath, bytes);
    return bytes;
  }
  static size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }

  TempDir dir;
  // The options and the output path that the next start gives the live settings.
  settings::CopyOptions options;
  std::string outputPath;
  std::string pictureFolder;
  SettingsSnapshot live;
  RecordingCopyView view;
  FakeMarket market;
};

std::string WithWorkerNumbers(std::string line) {
  static const std::regex worker("线程：\\d");
  return std::regex_replace(line, worker, "线程：W");
}

TEST_F(CopyRunTest, OneItemLogsEveryStepInOrder) {
  view.rows.push_back({"红裙", "1", "http://shop/1", "1"});
  market.offers["1"] = {"红裙 新款", "<IMG src=\"https://pic/a.jpg_.webp\">", {"http://pic/m.png"}, ""};
  market.pictures["http://pic/a.jpg"] = kJpeg;
  market.pictures["http://pic/m.png"] = kPng;
  options.download = true;
  auto run = MakeRun();
  ASSERT_TRUE(RunToEnd(*run));

  std::vector<std::string> lines;
  for (const std::string& line : view.Log()) lines.push_back(WithWorkerNumbers(WithoutTimestamp(line)));
  ASSERT_EQ(lines.size(), 13u);
  const std::vector<std::string> expected = {
      "  去除空ID宝贝【实际宝贝数量为1  个宝贝】\r\n",
      "线程：W  开始下载 第：1/1 个宝贝:红裙\r\n",
      "线程：W  开始获取 第：1/1 个宝贝   基本信息！\r\n",
      "线程：W  获取成功 第：1/1 个宝贝   基本信息！\r\n",
      "线程：W  开始获取 第：1/1  个宝贝   描述信息！\r\n",
      "线程：W  成功获取 第：1/1  个宝贝   描述信息！\r\n",
      " 线程：W  正在下载第:1/1 个宝贝 描述图片 1/1\r\n",
      "  开始下载 第：1/1  个宝贝   宝贝主图数据！\r\n",
      "  正在下载 第：1  张 宝贝主图数据... \r\n",
      "  下载完毕 第：1/1  个宝贝   宝贝主图数据！\r\n",
      " 线程：W 第：1/1 个宝贝 下载完成！\r\n",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11), expected);
  EXPECT_TRUE(std::regex_match(lines[11],
                               std::regex(" 线程：W 第：[01]/1 个宝贝 下载完成！成功： 1 失败：0 正在写文件...\r\n")))
      << lines[11];
  EXPECT_EQ(lines[12], " 文件写成功！\r\n");

  const std::string package = text::GbkToUtf8(Package());
  EXPECT_EQ(CountOf(package, "\r\n"), 4u);
  const std::string picture = pictureFolder + "/红裙新款/" + text::Md5Text16("pic/a.jpg") + ".jpg";
  EXPECT_NE(package.find("<IMG src=\"\"file://" + picture + "\"\">"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(picture));
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.completion->copiedCount, 1);
  EXPECT_EQ(view.controls, (std::vector<ports::CopyControls>{ports::CopyControls::Running, ports::CopyControls::Idle}));
}

TEST_F(CopyRunTest, StartChecks) {
  auto run = MakeRun();
  // An empty list: nothing at all.
  EXPECT_FALSE(Start(*run));
  EXPECT_TRUE(view.messages.empty());
  EXPECT_TRUE(view.Log().empty());

  AddRows(1001);
  outputPath.clear();
  EXPECT_FALSE(Start(*run));
  outputPath = dir.Path() + "/out.csv";
  // The limit counts the rows before the empty IDs go.
  view.rows[5].offerId.clear();
  EXPECT_FALSE(Start(*run));
  EXPECT_EQ(view.messages,
            (std::vector<std::string>{"提示|请检查保存的文件名是否正确！",
                                      "提示|每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"}));
  EXPECT_TRUE(view.Log().empty());
  EXPECT_TRUE(view.Progress().empty());
  EXPECT_TRUE(view.controls.empty());
  EXPECT_EQ(view.rows.size(), 1001u);

  view.rows.pop_back();
  view.rows[5].offerId = "6";
  ASSERT_TRUE(RunToEnd(*run));
  EXPECT_EQ(view.completion->totalRows, 1000);
  EXPECT_EQ(view.completion->copiedCount, 1000);
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(CountOf(Package(), "\r\n"), 1003u);
}

TEST_F(CopyRunTest, RowsWithoutIdAreRemovedFirst) {
  AddRows(2);
  view.rows.insert(view.rows.begin() + 1, 2, ports::ItemRow{"no id", "", "http://x", ""});
  auto run = MakeRun();
  ASSERT_TRUE(Start(*run));
  run->WaitForWorkers();
  EXPECT_EQ(WithoutTimestamp(view.Log()[0]), "  去除空ID宝贝【实际宝贝数量为2  个宝贝】\r\n");
  EXPECT_EQ(view.Progress().front(), (ports::CopyProgress{2, 0, 0}));
  EXPECT_EQ(view.completion->totalRows, 2);
  EXPECT_TRUE(view.rows.empty());
}

// Nothing is left to copy, yet the run ends as any other: a package with its
// header only, the completion window, and no request to the marketplace.
// A run that copied nothing writes nothing, and a package already at the
// output stays as it was; the totals still show. The picture folder goes when
// the run made it (or was given it claimed) and it is still empty; one that
// was there before stays.
TEST_F(CopyRunTest, RunWithoutCopiedItemKeepsTheOutput) {
  struct Case {
    const char* name;
    bool withoutIds;  // else every offer fails
    bool existing;
    bool folderThere;  // the picture folder was there before the run
    bool claimed;      // ... made by the caller for this run
  };
  for (const Case c : {Case{"rows without IDs", true, false, false, false},
                       Case{"rows without IDs, package and folder there", true, true, true, false},
                       Case{"every offer fails, package there", false, true, false, false},
                       Case{"every offer fails, folder claimed for the run", false, false, true, true}}) {
    SCOPED_TRACE(c.name);
    RecordingCopyView caseView;
    std::filesystem::remove(outputPath);
    std::filesystem::remove(pictureFolder);
    if (c.folderThere) {
      ASSERT_TRUE(std::filesystem::create_directory(pictureFolder));
    }
    if (c.existing) {
      ASSERT_TRUE(text::WriteFileAtomically(outputPath, text::Bytes("earlier package")));
    }
    if (c.withoutIds) {
      caseView.rows.assign(3, ports::ItemRow{"no id", "", "http://x", ""});
    } else {
      for (const char* id : {"f1", "f2"}) {
        caseView.rows.push_back({id, "1.00", "http://shop/", id});
        market.failingOffers.insert(id);
      }
    }
    live.Set(options, outputPath);
    CopyRun run(caseView, live, PoolOf(1), market.Services());
    CopyRunInputs inputs = InputsOf(caseView.rows, pictureFolder);
    inputs.pictureFolderClaimed = c.claimed;
    ASSERT_TRUE(run.StartCopyRun(std::move(inputs)));
    run.WaitForWorkers();
    EXPECT_EQ(std::filesystem::exists(pictureFolder), c.folderThere && !c.claimed);
    EXPECT_EQ(caseView.completions, 1);
    EXPECT_EQ(caseView.completion->copiedCount, 0);
    EXPECT_EQ(caseView.LinesWith("正在写文件").size(), 1u);
    EXPECT_EQ(caseView.LinesWith("未写文件").size(), 1u);
    EXPECT_TRUE(caseView.LinesWith("文件写成功").empty());
    EXPECT_EQ(std::filesystem::exists(outputPath), c.existing);
    if (c.existing) {
      EXPECT_EQ(Package(), "earlier package");
    }
    EXPECT_FALSE(std::filesystem::exists(JournalPath(outputPath)));
    EXPECT_EQ(caseView.rows.size(), c.withoutIds ? 0u : 2u);
    EXPECT_TRUE(run.LastOutcome().nothingToWrite);
    EXPECT_FALSE(run.LastOutcome().packageWritten);
  }
}

TEST_F(CopyRunTest, ThreeRowsFiveWorkersWriteOnce) {
  AddRows(3);
  auto run = MakeRun();
  ASSERT_TRUE(RunToEnd(*run));
  EXPECT_EQ(view.completions, 1);
  EXPECT_EQ(view.LinesWith("正在写文件").size(), 1u);
  EXPECT_EQ(view.LinesWith("个宝贝 下载完成！\r\n").size(), 3u);
  for (const char* m :
       {"第：1/3 个宝贝 下载完成！\r\n", "第：2/3 个宝贝 下载完成！\r\n", "第：3/3 个宝贝 下载完成！\r\n"})
    EXPECT_EQ(view.LinesWith(m).size(), 1u) << m;
  EXPECT_EQ(CountOf(Package(), "\r\n"), 6u);
  EXPECT_EQ(market.OfferRequests().size(), 3u);
}

TEST_F(CopyRunTest, FailingOfferStaysInTheList) {
  AddRows(4);
  market.failingOffers.insert("3");
  auto run = MakeRun(3);
  ASSERT_TRUE(RunToEnd(*run));
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].offerId, "3");
  EXPECT_EQ(view.completion->copiedCount, 3);
  EXPECT_EQ(view.completion->failedCount, 1);
  EXPECT_EQ(view.LinesWith("####").size(), 1u);
  EXPECT_EQ(view.LinesWith("正在重试").size(), 3u);
}

// A fifth of the offers and a fifth of the pictures fail: every row is
// accounted for.
TEST_F(CopyRunTest, AccountingRun) {
  const int total = 60;
  AddRows(total);
  options.download = true;
  options.fall = settings::FallPolicy::Delete;
  std::set<std::string> failing;
  for (int i = 1; i <= total; ++i) {
    const std::string id = std::to_string(i);
    const std::string pic = "http://pic/" + id + ".jpg";
    market.offers[id].details = "<IMG src=\"" + pic + "\"><IMG src=\"http://pic/d" + id + ".jpg\">";
    market.offers[id].images = {pic, "http://pic/g" + id + ".png"};
    if (i % 5 != 0) market.pictures[pic] = kJpeg;
    market.pictures["http://pic/d" + id + ".jpg"] = kJpeg;
    market.pictures["http://pic/g" + id + ".png"] = kPng;
    if (i % 5 == 3) {
      market.failingOffers.insert(id);
      failing.insert(id);
    }
  }
  auto run = MakeRun(3);
  ASSERT_TRUE(RunToEnd(*run));
  const ports::CopyTotals totals = *view.completion;
  EXPECT_EQ(totals.totalRows, total);
  EXPECT_EQ(totals.copiedCount + totals.failedCount, total);
  EXPECT_EQ(totals.failedCount, static_cast<int>(failing.size()));
  EXPECT_EQ(CountOf(Package(), "\r\n"), 3u + static_cast<size_t>(totals.copiedCount));
  std::set<std::string> left;
  for (const auto& row : view.rows) left.insert(row.offerId);
  EXPECT_EQ(left, failing);
  EXPECT_EQ(view.rows.size(), failing.size());
  const CopyOutcome outcome = run->LastOutcome();
  EXPECT_EQ(outcome.phase, RunPhase::Finished);
  EXPECT_TRUE(outcome.packageWritten);
}

// The progress starts at nothing done and follows every row to its end:
// copied, failed at the marketplace, or abandoned on an error of its own.
TEST_F(CopyRunTest, ProgressFollowsEveryRowToItsEnd) {
  AddRows(5);
  market.failingOffers.insert("2");
  CopyServices services = market.Services();
  services.fetchOffer = [fetch = services.fetchOffer](const std::string& url) {
    if (url.find("offerId=4&") != std::string::npos) throw std::runtime_error("broken reply");
    return fetch(url);
  };
  CopyRun run(view, live, PoolOf(1), services);
  ASSERT_TRUE(RunToEnd(run));

  const std::vector<ports::CopyProgress> progress = view.Progress();
  ASSERT_EQ(progress.size(), 6u);
  EXPECT_EQ(progress.front(), (ports::CopyProgress{5, 0, 0}));
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].total, 5);
    EXPECT_EQ(progress[i].done, static_cast<int>(i));
    EXPECT_GE(progress[i].failed, progress[i - 1].failed);
  }
  EXPECT_EQ(progress.back(), (ports::CopyProgress{5, 5, 2}));
  EXPECT_EQ(*view.completion, (ports::CopyTotals{5, 3, 2}));
  EXPECT_EQ(view.LinesWith("个宝贝处理出错：broken reply").size(), 1u);
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].offerId, "2");
  EXPECT_EQ(view.rows[1].offerId, "4");
}

// Rows end in another order than they reach the journal: row 2 is journalled
// but held before it ends, while row 3 is journalled and ends after the
// failed row 1. The failed count never goes back.
TEST_F(CopyRunTest, FailedCountNeverGoesBackWhenRowsEndOutOfOrder) {
  struct InterleavingView : RecordingCopyView {
    std::mutex m;
    std::condition_variable changed;
    int ended = 0;
    bool secondHeld = false;
    void ShowProgress(const ports::CopyProgress& shown) override {
      RecordingCopyView::ShowProgress(shown);
      std::lock_guard guard(m);
      ended = shown.done;
      changed.notify_all();
    }
    void MarkRowCopied(std::size_t row) override {
      RecordingCopyView::MarkRowCopied(row);
      std::unique_lock guard(m);
      const auto limit = std::chrono::seconds(10);
      if (row == 1) {
        secondHeld = true;
        changed.notify_all();
        changed.wait_for(guard, limit, [&] { return ended >= 2; });
      } else if (row == 2) {
        changed.wait_for(guard, limit, [&] { return secondHeld && ended >= 1; });
      }
    }
  } interleaving;
  for (const std::string id : {"1", "2", "3"}) {
    interleaving.rows.push_back({"item " + id, "1.00", "http://shop/" + id, id});
    market.offers[id] = {"subject " + id, "<p>d</p>", {}, ""};
  }
  market.failingOffers.insert("1");
  live.Set(options, outputPath);
  CopyRun run(interleaving, live, PoolOf(1), market.Services());
  ASSERT_TRUE(run.StartCopyRun(InputsOf(interleaving.rows, pictureFolder, options.type)));
  run.WaitForWorkers();

  const std::vector<ports::CopyProgress> progress = interleaving.Progress();
  ASSERT_EQ(progress.size(), 4u);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_EQ(progress[i].failed, 1) << "progress " << i;
  EXPECT_EQ(*interleaving.completion, (ports::CopyTotals{3, 2, 1}));
}

// The options and the output path are read when a step needs them, so a
// change made while the run goes counts from then on.
TEST_F(CopyRunTest, LiveSettingsAreReadWhenUsed) {
  AddRows(1);
  market.offers["1"].details = "<IMG src=\"http://pic/a.jpg\">";
  market.pictures["http://pic/a.jpg"] = kJpeg;
  const std::string movedPath = dir.Path() + "/moved.csv";
  settings::CopyOptions changed = options;
  changed.download = true;
  changed.type = settings::PackageType::BusinessAssistant;  // the layout stays the one the run started with
  market.beforeOfferReply = [&] { live.Set(changed, movedPath); };
  auto run = MakeRun();
  ASSERT_TRUE(RunToEnd(*run));
  EXPECT_FALSE(std::filesystem::exists(outputPath));
  std::string package;
  ASSERT_TRUE(text::ReadWholeFile(movedPath, package));
  EXPECT_NE(text::GbkToUtf8(package).find("file://" + pictureFolder), std::string::npos);
  EXPECT_NE(package.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(view.LinesWith("描述图片").size(), 1u);
}

// A stop that comes after a worker's last safe point of a row: the row's
// closing log line may still be written, but the progress stays as it was.
TEST_F(CopyRunTest, StoppedRunShowsNoFurtherProgress) {
  struct StoppingView : RecordingCopyView {
    CopyRun* run = nullptr;
    void MarkRowCopied(std::size_t row) override {
      RecordingCopyView::MarkRowCopied(row);
      run->StopCopyRun();
    }
  } stopping;
  stopping.rows.push_back({"item 1", "1.00", "http://shop/1", "1"});
  market.offers["1"] = {"subject 1", "<p>d</p>", {}, ""};
  live.Set(options, outputPath);
  CopyRun run(stopping, live, PoolOf(1), market.Services());
  stopping.run = &run;
  ASSERT_TRUE(run.StartCopyRun(InputsOf(stopping.rows, pictureFolder)));
  run.WaitForWorkers();
  EXPECT_EQ(stopping.marked, (std::set<std::size_t>{0}));
  EXPECT_EQ(stopping.controls,
            (std::vector<ports::CopyControls>{ports::CopyControls::Running, ports::CopyControls::Stopped,
                                              ports::CopyControls::StoppedRunLeft}));
  EXPECT_EQ(stopping.Progress(), (std::vector<ports::CopyProgress>{{1, 0, 0}}));
  EXPECT_FALSE(stopping.completion.has_value());
  EXPECT_FALSE(std::filesystem::exists(outputPath));
  EXPECT_EQ(stopping.rows.size(), 1u);
  EXPECT_EQ(run.LastOutcome().phase, RunPhase::Stopped);
}

TEST_F(CopyRunTest, PauseContinueAndStopActAtSafePoints) {
  AddRows(5);
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool open = false;
  int waiting = 0;
  market.beforeOfferReply = [&] {
    std::unique_lock lock(gateMutex);
    ++waiting;
    gateChanged.notify_all();
    gateChanged.wait(lock, [&] { return open; });
  };
  auto release = [&] {
    std::lock_guard lock(gateMutex);
    open = true;
    gateChanged.notify_all();
  };
  auto run = MakeRun();
  ASSERT_TRUE(Start(*run));
  {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == 5; }));
  }
  run->PauseOrContinue();
  EXPECT_EQ(view.pauseCaption, "继续");
  release();
  // The requests under way complete; then every worker waits at a safe point
  // and writes nothing further.
  ASSERT_TRUE(WaitFor([&] { return run->PausedWorkers() == 5; }));
  const size_t linesWhilePaused = view.Log().size();
  EXPECT_TRUE(view.LinesWith("基本信息").empty());
  run->PauseOrContinue();
  EXPECT_EQ(view.pauseCaption, "暂停");
  run->WaitForWorkers();
  EXPECT_GT(view.Log().size(), linesWhilePaused);
  EXPECT_EQ(view.completion->copiedCount, 5);

  // Stop: no file, no completion window, the list keeps every row.
  std::filesystem::remove(outputPath);
  view.completion.reset();
  view.controls.clear();
  AddRows(5, "s");
  open = false;
  waiting = 0;
  ASSERT_TRUE(Start(*run));
  {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == 5; }));
  }
  const size_t linesBeforeStop = view.Log().size();
  const size_t progressBeforeStop = view.Progress().size();
  run->PauseOrContinue();
  run->StopCopyRun();
  release();
  run->WaitForWorkers();
  // One line says the run stopped, with its totals so far; nothing follows.
  ASSERT_EQ(view.Log().size(), linesBeforeStop + 1);
  EXPECT_NE(view.Log().back().find("复制已停止：共 5 个宝贝，成功： 0 失败：0 未完成：5"), std::string::npos)
      << view.Log().back();
  EXPECT_EQ(view.Progress().size(), progressBeforeStop);
  EXPECT_FALSE(std::filesystem::exists(outputPath));
  EXPECT_FALSE(view.completion.has_value());
  EXPECT_EQ(view.rows.size(), 5u);
  EXPECT_EQ(view.controls,
            (std::vector<ports::CopyControls>{ports::CopyControls::Running, ports::CopyControls::Stopped,
                                              ports::CopyControls::StoppedRunLeft}));
  EXPECT_EQ(view.pauseCaption, "继续");
  EXPECT_EQ(run->LastOutcome().phase, RunPhase::Stopped);

  // A new run after the stop continues it and finishes.
  market.beforeOfferReply = nullptr;
  ASSERT_TRUE(RunToEnd(*run));
  EXPECT_EQ(view.completion->copiedCount, 5);
  EXPECT_EQ(CountOf(Package(), "\r\n"), 8u);
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.controls.back(), ports::CopyControls::Idle);
}

// "停止" keeps the finished rows in the journal; the next run of the output
// fetches only the others and writes one package with every item once.
TEST_F(CopyRunTest, StoppedRunIsContinuedByTheNextRun) {
  AddRows(6);
  struct StoppingView : RecordingCopyView {
    CopyRun* run = nullptr;
    std::atomic<int> stopAfter{2};  // rows are marked from the worker threads
    void MarkRowCopied(std::size_t row) override {
      RecordingCopyView::MarkRowCopied(row);
      if (stopAfter.fetch_sub(1) == 1) run->StopCopyRun();
    }
  } stopping;
  stopping.rows = view.rows;
  live.Set(options, outputPath);
  {
    CopyRun first(stopping, live, PoolOf(1), market.Services());
    stopping.run = &first;
    ASSERT_TRUE(first.StartCopyRun(InputsOf(stopping.rows, pictureFolder)));
    first.WaitForWorkers();
    EXPECT_EQ(first.LastOutcome().phase, RunPhase::Stopped);
  }
  EXPECT_FALSE(std::filesystem::exists(outputPath));
  const JournalScan scan = ScanJournal(JournalPath(outputPath));
  ASSERT_EQ(scan.state, JournalScan::State::Readable);
  const std::size_t kept = scan.finished.size();
  EXPECT_GE(kept, 1u);
  const std::size_t fetchedBefore = market.OfferRequests().size();

  auto run = MakeRun();
  ASSERT_TRUE(RunToEnd(*run));
  EXPECT_EQ(view.LinesWith("继续上次未完成的复制").size(), 1u);
  EXPECT_EQ(market.OfferRequests().size() - fetchedBefore, 6u - kept);
  const std::string package = Package();
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(CountOf(package, "subject " + std::to_string(i) + "\""), 1u) << i;
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.completion->copiedCount, 6);
  EXPECT_FALSE(std::filesystem::exists(JournalPath(outputPath)));
}

// A journal made under other options is not continued unless the run starts
// afresh; a file that is no journal is never replaced unasked.
TEST_F(CopyRunTest, JournalThatDoesNotFitIsRefusedUnlessFresh) {
  AddRows(2);
  JournalHead other = MakeJournalHead(options, pictureFolder);
  other.type = settings::PackageType::BusinessAssistant;
  {
    RunJournal journal;
    ASSERT_TRUE(journal.Start(JournalPath(outputPath), other));
    ASSERT_TRUE(journal.Append(view.rows[0], "stale row\r\n"));
    ASSERT_TRUE(journal.Close());
  }
  auto run = MakeRun();
  EXPECT_FALSE(Start(*run));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_TRUE(market.OfferRequests().empty());

  live.Set(options, outputPath);
  CopyRunInputs inputs = InputsOf(view.rows, pictureFolder, options.type);
  inputs.freshJournal = true;
  ASSERT_TRUE(run->StartCopyRun(std::move(inputs)));
  run->WaitForWorkers();
  EXPECT_EQ(market.OfferRequests().size(), 2u);
  EXPECT_EQ(CountOf(Package(), "stale row"), 0u);
  EXPECT_TRUE(view.rows.empty());

  ASSERT_TRUE(text::WriteFileAtomically(JournalPath(outputPath), text::Bytes("the user's own notes")));
  AddRows(1, "x");
  auto again = MakeRun();
  EXPECT_FALSE(Start(*again));
  std::string notes;
  text::ReadWholeFile(JournalPath(outputPath), notes);
  EXPECT_EQ(notes, "the user's own notes");
}

TEST_F(CopyRunTest, OutputInAMissingFolderDoesNotStart) {
  AddRows(2);
  outputPath = dir.Path() + "/no-such-folder/out.csv";
  auto run = MakeRun();
  EXPECT_FALSE(Start(*run));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("out.csv.part"), std::string::npos);
  EXPECT_EQ(view.rows.size(), 2u);
  EXPECT_TRUE(market.OfferRequests().empty());
  // The picture folder it made for the run goes again; one that holds
  // anything stays.
  EXPECT_FALSE(std::filesystem::exists(pictureFolder));
  ASSERT_TRUE(std::filesystem::create_directory(pictureFolder));
  ASSERT_TRUE(text::WriteFileAtomically(pictureFolder + "/note.txt", text::Bytes("mine")));
  CopyRunInputs claimed = InputsOf(view.rows, pictureFolder, options.type);
  claimed.pictureFolderClaimed = true;
  EXPECT_FALSE(run->StartCopyRun(std::move(claimed)));
  EXPECT_TRUE(std::filesystem::exists(pictureFolder + "/note.txt"));
}

TEST_F(CopyRunTest, UnwritablePackageKeepsEveryRow) {
  AddRows(2);
  outputPath = dir.Path() + "/a-folder";
  std::filesystem::create_directory(outputPath);
  auto run = MakeRun();
  ASSERT_TRUE(RunToEnd(*run));
  EXPECT_TRUE(view.LinesWith("文件写成功").empty());
  ASSERT_EQ(view.LinesWith("文件写失败").size(), 1u);
  EXPECT_EQ(view.rows.size(), 2u);
  EXPECT_FALSE(view.completion.has_value());
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("数据包文件写入失败"), std::string::npos);
  EXPECT_FALSE(run->LastOutcome().packageWritten);
  EXPECT_EQ(view.controls.back(), ports::CopyControls::Idle);
  // The finished rows wait in the journal for the next run.
  EXPECT_TRUE(std::filesystem::exists(JournalPath(outputPath)));
}

TEST_F(CopyRunTest, BusinessAssistantPackageAndLinkTreatment) {
  AddRows(2);
  options.type = settings::PackageType::BusinessAssistant;
  options.qcl = settings::LinkTreatment::ReplaceTarget;
  options.qcllr = "http://my.shop/";
  market.offers["1"].details = "<a href=\"http://other/1\">x</a>";
  auto run = MakeRun();
  ASSERT_TRUE(RunToEnd(*run));
  const std::string bytes = Package();
  ASSERT_GE(bytes.size(), 1088u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
  const std::string rows = bytes.substr(1086, bytes.size() - 1088);
  EXPECT_NE(rows.find(text::Utf8ToUtf16Le("href=\"\"http://my.shop/\"\"")), std::string::npos);
  EXPECT_EQ(view.LinesWith("描述超链接处理完毕").size(), 1u);
}

}  // namespace
}  // namespace varnel::copy
