// varnel-cli copy and preset against market-sim: the package bytes, the
// pictures, the credential rotation and the list file afterwards.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "JsonLines.h"
#include "PackageText.h"
#include "market-sim/MarketSim.h"
#include "SimRunDir.h"
#include "core/copy/RunJournal.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"
#include "core/text/TextRoutines.h"

namespace {

namespace fs = std::filesystem;
using varnel::ports::ItemRow;

// An absolute path: __FILE__ may be relative to the build folder (a compiler
// cache rewrites it), and the tests do not run from there.
const fs::path kData = fs::path(VARNEL_TEST_DATA_DIR) / "copy";

using varnel::support::CountOf;
using varnel::support::ReadBytes;

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CopyCli : public varnel::support::SimRunDir {
 protected:
  marketsim::SimOptions TestSimOptions() const override {
    marketsim::SimOptions options;
    options.dataDir = (kData / "sim").string();
    return options;
  }
  void SetUp() override {
    SimRunDir::SetUp();
    if (HasFatalFailure()) return;
    m_run = runDir;
    WriteService(sim->BaseUrl());
  }

  void WriteService(const std::string& baseUrl) {
    const std::string host = "127.0.0.1:" + std::to_string(sim->Port());
    ASSERT_TRUE(varnel::text::WriteFileAtomically(
        (m_run / "options" / "service.ini").string(),
        "[service]\nServiceBaseUrl=" + baseUrl + "\nOpenApiGatewayHost=" + host + "\nCredentialShift=3\n"));
  }
  // The options file as the desktop program writes it (GBK).
  void WriteOptions(bool download, int fall, int qcl, const std::string& qcllr, int type) {
    WriteOptionsFile(download, type, fall, qcl, qcllr);
  }
  void WriteList(const std::vector<std::string>& ids) {
    std::vector<ItemRow> rows;
    for (const std::string& id : ids) rows.push_back({"item " + id, "1.00", "http://shop.invalid/" + id, id});
    ASSERT_TRUE(varnel::itemlist::WriteListFile(ListPath(), rows));
  }
  std::string ListPath() const { return (m_run / "items.txt").string(); }
  std::string OutPath() const { return (m_run / "out" / "pkg.csv").string(); }
  std::string PictureFolder() const { return (m_run / "out" / "pkg").string(); }

  CliResult Cli(const std::string& arguments) {
    const fs::path out = m_run / "stdout.txt";
    const fs::path err = m_run / "stderr.txt";
    const std::string command = std::string("'") + VARNEL_BIN_DIR + "/varnel-cli' --run-dir '" + m_run.string() + "' " +
                                arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
    CliResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadBytes(out);
    result.err = ReadBytes(err);
    return result;
  }
  CliResult Copy() {
    fs::create_directories(m_run / "out");
    return Cli("copy --list '" + ListPath() + "' --out '" + OutPath() + "'");
  }
  std::vector<ItemRow> ListAfter() {
    std::vector<ItemRow> rows;
    varnel::itemlist::ReadListFile(ListPath(), rows);
    return rows;
  }

  fs::path m_run;
};

TEST_F(CopyCli, TaobaoRowByteForByte) {
  WriteOptions(false, 3, 1, "", 5);
  WriteList({"123"});
  const CliResult result = Copy();
  ASSERT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(ReadBytes(OutPath()), ReadBytes(kData / "taobao-example.csv"));
  EXPECT_NE(result.out.find("复制已经完成：\n下载总数： 1\n成功下载： 1\n下载失败： 0\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(" 文件写成功！\n"), std::string::npos);
  EXPECT_TRUE(ListAfter().empty());
}

TEST_F(CopyCli, BusinessAssistantRowByteForByte) {
  WriteOptions(false, 3, 2, "", 4);
  WriteList({"456"});
  const CliResult result = Copy();
  ASSERT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(ReadBytes(OutPath()), ReadBytes(kData / "assistant-example.csv"));
  EXPECT_NE(result.out.find("  描述超链接处理完毕\n"), std::string::npos);
}

TEST_F(CopyCli, PicturesLinksAndAFailingOffer) {
  WriteOptions(true, 2, 3, "http://my.shop/$1", 5);
  WriteList({"789", "999"});
  const CliResult result = Copy();
  ASSERT_EQ(result.status, 0) << result.err << result.out;
  const std::string package = varnel::text::GbkToUtf8(ReadBytes(OutPath()));
  const std::string host = "127.0.0.1:" + std::to_string(sim->Port());
  const std::string itemFolder = PictureFolder() + "/图片测试宝贝/";

  // https with _.webp: fetched over http, saved with its sniffed type, linked.
  const std::string webp = itemFolder + varnel::text::Md5Text16(host + "/img/w1.png") + ".png";
  EXPECT_TRUE(fs::exists(webp));
  EXPECT_NE(package.find("<IMG src=\"\"file://" + webp + "\"\">"), std::string::npos) << package;
  // The Chinese address was found only percent-encoded in GBK.
  const std::string chinese = varnel::text::Md5Text16(host + "/img/中文/图片.jpg");
  bool chineseSaved = false;
  for (const auto& entry : fs::directory_iterator(itemFolder))
    if (entry.path().filename().string().rfind(chinese, 0) == 0 && fs::file_size(entry.path()) > 0) chineseSaved = true;
  EXPECT_TRUE(chineseSaved);
  // fall 2: the empty picture is removed and logged.
  EXPECT_EQ(package.find("empty.jpg"), std::string::npos);
  EXPECT_EQ(CountOf(result.out, "个宝贝 描述图片 字节集为0 已经删除 3/3"), 1u) << result.out;
  // The background picture of the second pass.
  EXPECT_TRUE(fs::exists(itemFolder + varnel::text::Md5Text16(host + "/img/bg.gif") + ".gif"));
  // qcl 3: every link target replaced, literally.
  EXPECT_NE(package.find("<a href=\"\"http://my.shop/$1\"\">一</a>"), std::string::npos);
  // Two gallery pictures directly in the picture folder.
  size_t gallery = 0;
  for (const auto& entry : fs::directory_iterator(PictureFolder()))
    if (entry.path().extension() == ".tbi") ++gallery;
  EXPECT_EQ(gallery, 2u);

  // The failing offer: credentials 1, 2, 3, 1, three retries, one give-up.
  std::vector<std::string> keys;
  for (const std::string& request : sim->RequestLog())
    if (request.find("offerId=999") != std::string::npos)
      keys.push_back(varnel::text::SliceBetween(request, "offer.get/", "?"));
  EXPECT_EQ(keys, (std::vector<std::string>{"7654321", "2468013", "1357924", "7654321"}));
  EXPECT_EQ(CountOf(result.out, "个宝贝下载失败！正在重试！\n"), 3u);
  EXPECT_EQ(CountOf(result.out, "个宝贝下载失败！####################\n"), 1u);
  EXPECT_NE(result.out.find("下载总数： 2\n成功下载： 1\n下载失败： 1\n"), std::string::npos);

  // The list keeps exactly the row that failed.
  const std::vector<ItemRow> left = ListAfter();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].offerId, "999");
  // The package holds exactly the one copied row.
  EXPECT_EQ(CountOf(package, "\r\n"), 4u);
}

// The same run with --json: every line is one event, the failing offer
// shows as its retries, its give-up and an item not copied, the summary and
// the completion carry the counts, and each event's text is a line of the
// text log.
TEST_F(CopyCli, JsonEventsFollowARunWithAFailingOffer) {
  WriteOptions(true, 2, 3, "http://my.shop/$1", 5);
  WriteList({"789", "999"});
  fs::create_directories(m_run / "out");
  const CliResult json = Cli("copy --json --list '" + ListPath() + "' --out '" + OutPath() + "'");
  ASSERT_EQ(json.status, 0) << json.err << json.out;
  const std::vector<nlohmann::json> events = varnel::support::JsonLines(json.out);
  std::map<std::string, int> kinds = varnel::support::KindCounts(events);
  kinds.erase("step");
  kinds.erase("note");
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"completed", 1},
                                               {"item_done", 1},
                                               {"item_given_up", 1},
                                               {"item_not_copied", 1},
                                               {"item_retry", 3},
                                               {"item_started", 2},
                                               {"package_written", 1},
                                               {"run_summary", 1}}))
      << json.out;
  const nlohmann::json failed = varnel::support::FirstOfKind(events, "item_not_copied");
  EXPECT_EQ(failed.value("offer", ""), "999");
  EXPECT_EQ(failed.value("total", 0), 2);
  EXPECT_GE(failed.value("worker", 0), 1);
  const nlohmann::json started = varnel::support::FirstOfKind(events, "item_started");
  EXPECT_EQ(started.value("detail", ""), "item " + started.value("offer", std::string()));
  const nlohmann::json summary = varnel::support::FirstOfKind(events, "run_summary");
  EXPECT_EQ(summary.value("copied", -1), 1);
  EXPECT_EQ(summary.value("failed", -1), 1);
  EXPECT_EQ(varnel::support::FirstOfKind(events, "completed"),
            (nlohmann::json{{"kind", "completed"}, {"total", 2}, {"copied", 1}, {"failed", 1}, {"untried", 0}}));
  EXPECT_EQ(varnel::support::FirstOfKind(events, "package_written").value("path", ""), OutPath());
  EXPECT_EQ(ListAfter().size(), 1u);

  // The same run as text: its log lines are the events' texts (which worker
  // took which row may differ from one run to the next, and so may the row
  // whose end is the run's end, which the line of the totals names).
  WriteList({"789", "999"});
  fs::remove_all(m_run / "out");
  const CliResult text = Copy();
  ASSERT_EQ(text.status, 0) << text.err << text.out;
  const std::regex stamp(R"(^\d+年\d+月\d+日(\d+时)?(\d+分)?(\d+秒)?)"), worker("线程：\\d"),
      lastRow(R"(第：\d+/(\d+ 个宝贝 下载完成！成功))");
  auto plain = [&](const std::string& line) {
    const std::string masked = std::regex_replace(std::regex_replace(line, stamp, ""), worker, "线程：N");
    return std::regex_replace(masked, lastRow, "第：K/$1");
  };
  std::multiset<std::string> fromJson, fromText;
  for (const nlohmann::json& event : events)
    if (event.contains("text")) fromJson.insert(plain(event.value("text", "")));
  std::istringstream lines(text.out);
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, stamp)) fromText.insert(plain(line));
  EXPECT_EQ(fromJson, fromText);
}

// --json goes with the commands that log a run, after the command.
TEST_F(CopyCli, JsonWithACommandWithoutEventsIsAUsageError) {
  for (const std::string arguments : {"preset --json", "--json copy"}) {
    const CliResult result = Cli(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_NE(result.err.find("--json"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("copy"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

TEST_F(CopyCli, InputProblemsExitWithOne) {
  WriteOptions(false, 3, 1, "", 5);
  CliResult result = Cli("copy --list '" + (m_run / "missing.txt").string() + "'");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(result.err.empty());

  std::vector<std::string> ids;
  for (int i = 0; i < 1001; ++i) ids.push_back(std::to_string(100000 + i));
  WriteList(ids);
  result = Copy();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("每次采集数量不超过1000个"), std::string::npos) << result.err;
  EXPECT_EQ(ListAfter().size(), 1001u);
  EXPECT_FALSE(fs::exists(OutPath()));
}

// A journal made under other options stops the run until --fresh discards
// it; a run that copies nothing keeps the package already there.
TEST_F(CopyCli, JournalRefusalFreshStartAndNothingCopied) {
  WriteOptions(false, 3, 1, "", 5);
  WriteList({"789", "999"});
  fs::create_directories(m_run / "out");
  varnel::copy::JournalHead other;
  other.type = varnel::settings::PackageType::BusinessAssistant;
  other.shape.pictureFolder = PictureFolder();
  {
    varnel::copy::RunJournal journal;
    ASSERT_TRUE(journal.Start(varnel::copy::JournalPath(OutPath()), other));
    ASSERT_TRUE(journal.Close());
  }
  CliResult result = Copy();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("pkg.csv.part"), std::string::npos) << result.err;
  EXPECT_EQ(ListAfter().size(), 2u);
  EXPECT_FALSE(fs::exists(OutPath()));

  result = Cli("copy --list '" + ListPath() + "' --out '" + OutPath() + "' --fresh");
  ASSERT_EQ(result.status, 0) << result.err << result.out;
  ASSERT_EQ(ListAfter().size(), 1u);
  EXPECT_FALSE(fs::exists(varnel::copy::JournalPath(OutPath())));
  const std::string package = ReadBytes(OutPath());

  // Only the failing offer is left: nothing is copied, nothing written.
  result = Copy();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(CountOf(result.out, "未写文件"), 1u) << result.out;
  EXPECT_EQ(ReadBytes(OutPath()), package);
  EXPECT_EQ(ListAfter().size(), 1u);
}

// A copy killed at any moment, its journal's last item perhaps cut in half,
// then run again: every copyable item once, the failed row kept, every local
// picture address on the disk, no temporary file left.
TEST_F(CopyCli, KilledRunIsCompletedByTheNextRun) {
  WriteOptions(true, 2, 3, "http://my.shop/$1", 5);
  fs::create_directories(m_run / "out");
  const std::string journal = varnel::copy::JournalPath(OutPath());
  int tornCases = 0;
  for (const int delayMs : {2, 10, 25, 50, 90, 150, 250}) {
    for (const bool tear : {false, true}) {
      SCOPED_TRACE(std::to_string(delayMs) + (tear ? " torn" : ""));
      fs::remove(OutPath());
      fs::remove(journal);
      WriteList({"789", "999"});
      const std::string bin = std::string(VARNEL_BIN_DIR) + "/varnel-cli";
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const std::string devNull = "/dev/null";
        std::freopen(devNull.c_str(), "w", stdout);
        std::freopen(devNull.c_str(), "w", stderr);
        ::execl(bin.c_str(), bin.c_str(), "--run-dir", m_run.c_str(), "copy", "--list", ListPath().c_str(), "--out",
                OutPath().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::usleep(static_cast<useconds_t>(delayMs) * 1000);
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (tear && !varnel::copy::ScanJournal(journal).finished.empty()) {
        fs::resize_file(journal, fs::file_size(journal) - 5);
        ++tornCases;
      }

      const CliResult result = Copy();
      ASSERT_EQ(result.status, 0) << result.err << result.out;
      const std::string package = varnel::text::GbkToUtf8(ReadBytes(OutPath()));
      EXPECT_EQ(CountOf(package, "\r\n"), 4u) << package;  // the header and the one copied row
      const std::vector<ItemRow> left = ListAfter();
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].offerId, "999");
      EXPECT_EQ(varnel::support::MissingLocalPictures(package), std::vector<std::string>());
      EXPECT_FALSE(fs::exists(journal));
      EXPECT_TRUE(varnel::copy::RunTemporaryFiles(OutPath(), PictureFolder()).empty());
    }
  }
  std::cout << "journals cut short: " << tornCases << "\n";
}

TEST_F(CopyCli, PresetPrintsThePoolSize) {
  CliResult result = Cli("preset");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "3\n");
  EXPECT_EQ(result.out.find("a1b2c3d4e5"), std::string::npos);

  WriteService(sim->BaseUrl() + "/no-such-service");
  result = Cli("preset");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("预定信息 加载失败，请重新启动--"), std::string::npos);
}

}  // namespace
