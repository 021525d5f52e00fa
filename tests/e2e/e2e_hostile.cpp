// varnel-cli against a careless user and a hostile server: runs that share a
// default name, an output that names the list, a user's files that look like
// temporaries, separators in reply fields, a journal of another list, lists
// that are no files, shops that repeat, lie about or fail their pages, huge
// pages and settings files, a closed standard output and a name too long.
// Nothing the user had may be lost or corrupted, and nothing reported wrongly.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CliRun.h"
#include "JsonLines.h"
#include "market-sim/MarketSim.h"
#include "SimRunDir.h"
#include "PackageText.h"
#include "core/copy/RunJournal.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace {

namespace fs = std::filesystem;
using varnel::ports::ItemRow;
using varnel::support::CountOf;
using varnel::support::ReadBytes;
using varnel::support::RowsOf;

class Hostile : public varnel::support::SimRunDir {
 protected:
  // market-sim starts on the data set each test makes (Start).
  bool StartsSimAtSetUp() const override { return false; }
  void SetUp() override {
    SimRunDir::SetUp();
    if (HasFatalFailure()) return;
    m_run = runDir;
    fs::create_directories(m_run / "out");
    fs::create_directories(m_run / "sim" / "details");
    ::setenv("VARNEL_COOKIE_FILE", (m_run / "cookies.txt").c_str(), 1);
    m_market = "[credential]\nappkey = 7654321\nappsecret = a1b2c3d4e5\n\n";
  }

  // An offer of the data set; `fields` are more "key = value" lines.
  void AddOffer(const std::string& id, const std::string& fields = "") {
    m_market += "[offer " + id + "]\nsubject = 宝贝 " + id +
                "\nprice = 9\nretail = 19.9\namount = 10\nweight = 0.2\npostCategryId = 1031910\n"
                "sendGoodsId = 11001\nfreightTemplateId = 21001\ntermOfferProcess = 30\ndetails = " +
                id + ".html\n" + fields + "\n";
    std::ofstream(m_run / "sim" / "details" / (id + ".html"), std::ios::binary) << "<p>纯棉 " << id << "</p>";
  }
  // A shop of the 普通 layout, three offers a page; `fields` are more lines.
  void AddShop(const std::string& name, const std::vector<std::string>& ids, const std::string& fields = "") {
    m_market += "[shop " + name + "]\ntitle = " + name + "\nlayout = 普通\nperPage = 3\noffers =";
    for (const std::string& id : ids) m_market += " " + id;
    m_market += "\n" + fields + "\n";
  }
  // Starts market-sim and writes service.ini (with `service` lines more) and
  // the options (no picture downloads, package `type`).
  void Start(int type = 5, const std::string& service = "") {
    StartSimOnOwnData(m_market);
    if (HasFatalFailure()) return;
    m_port = std::to_string(sim->Port());
    WriteService(service);
    WriteOptionsFile(false, type, 1, 1, "");
  }
  void WriteService(const std::string& more) {
    ASSERT_TRUE(varnel::text::WriteFileAtomically(
        (m_run / "options" / "service.ini").string(),
        "[service]\nServiceBaseUrl=" + sim->BaseUrl() + "\nOpenApiGatewayHost=127.0.0.1:" + m_port +
            "\nCredentialShift=3\nMarketDetailHost=detail.localhost:" + m_port +
            "\nSecurityCheckHost=sec.localhost\n" +
            (more.find("RequestTimeLimit") == std::string::npos ? "RequestTimeLimit=20\n" : "") + more));
  }
  std::string Shop(const std::string& name) const { return "http://" + name + ".localhost:" + m_port + "/"; }

  std::string ListPath(const std::string& name = "items.txt") const { return (m_run / name).string(); }
  std::string OutPath(const std::string& name = "pkg.csv") const { return (m_run / "out" / name).string(); }
  void WriteList(const std::vector<std::string>& ids, const std::string& name = "items.txt") {
    std::vector<ItemRow> rows;
    for (const std::string& id : ids) rows.push_back({"item " + id, "1.00", "http://shop.invalid/" + id, id});
    ASSERT_TRUE(varnel::itemlist::WriteListFile(ListPath(name), rows));
  }
  std::vector<std::string> ListIds(const std::string& name = "items.txt") const {
    std::vector<ItemRow> rows;
    varnel::itemlist::ReadListFile(ListPath(name), rows);
    std::vector<std::string> ids;
    for (const ItemRow& row : rows) ids.push_back(row.offerId);
    return ids;
  }

  std::vector<std::string> Cli(std::vector<std::string> args) const {
    args.insert(args.begin(), {std::string(VARNEL_BIN_DIR) + "/varnel-cli", "--run-dir", m_run.string()});
    return args;
  }
  std::vector<std::string> Copy(const std::string& list, const std::string& out = "") const {
    std::vector<std::string> args{"copy", "--list", list};
    if (!out.empty()) args.insert(args.end(), {"--out", out});
    return Cli(args);
  }
  std::vector<std::string> Collect(const std::string& kind, const std::string& address,
                                   const std::string& list = "") const {
    return Cli({"collect", kind, address, "--list", list.empty() ? ListPath() : list});
  }

  // Starts varnel-cli with standard output and error on `outputFd`.
  static pid_t Spawn(const std::vector<std::string>& args, int outputFd) {
    return varnel::e2e::SpawnMerged(args, outputFd);
  }
  static int Wait(pid_t pid) { return varnel::e2e::WaitForExit(pid); }
  static varnel::e2e::CliResult Run(const std::vector<std::string>& args) {
    return varnel::e2e::RunMerged(args);
  }

  fs::path m_run;
  std::string m_market;
  std::string m_port;
};

std::string Package(const std::string& path) { return varnel::text::GbkToUtf8(ReadBytes(path)); }

// Two runs without --out that start together each claim a package name of
// their own: no item is lost.
TEST_F(Hostile, RunsWithoutOutNeverShareAPackage) {
  AddOffer("101");
  AddOffer("102");
  Start();
  WriteList({"101"}, "a.txt");
  WriteList({"102"}, "b.txt");
  for (int round = 0; round < 3; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t a = Spawn(Copy(ListPath("a.txt")), fds[1]);
    const pid_t b = Spawn(Copy(ListPath("b.txt")), fds[1]);
    ::close(fds[1]);
    std::string log;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) log.append(buffer, size_t(n));
    ::close(fds[0]);
    ASSERT_EQ(Wait(a), 0) << log;
    ASSERT_EQ(Wait(b), 0) << log;
    EXPECT_TRUE(ListIds("a.txt").empty());
    EXPECT_TRUE(ListIds("b.txt").empty());
    size_t packages = 0, a101 = 0, b102 = 0;
    for (const auto& entry : fs::directory_iterator(m_run)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("zizA", 0) != 0 || entry.path().extension() != ".csv") continue;
      ++packages;
      a101 += RowsOf(Package(entry.path().string()), "宝贝 101");
      b102 += RowsOf(Package(entry.path().string()), "宝贝 102");
    }
    EXPECT_EQ(packages, size_t(2 * (round + 1)));
    EXPECT_EQ(a101, size_t(round + 1));
    EXPECT_EQ(b102, size_t(round + 1));
    WriteList({"101"}, "a.txt");
    WriteList({"102"}, "b.txt");
  }
}

// A run without --out that copies nothing, or is refused once it has
// claimed its name, writes no package and leaves no empty picture folder
// under that name; its rows stay.
TEST_F(Hostile, RunWithoutPackageLeavesNoClaimedFolder) {
  AddOffer("103", "failFor = *\n");
  Start();
  WriteList({"103"});
  varnel::e2e::CliResult run = Run(Copy(ListPath()));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("没有复制成功的宝贝，未写文件"), std::string::npos) << run.out;
  EXPECT_EQ(ListIds(), (std::vector<std::string>{"103"}));
  // More rows than one run takes: refused by the run itself.
  std::vector<std::string> many;
  for (int i = 0; i < 1001; ++i) many.push_back(std::to_string(100000 + i));
  WriteList(many, "many.txt");
  run = Run(Copy(ListPath("many.txt")));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(ListIds("many.txt").size(), 1001u);
  for (const auto& entry : fs::directory_iterator(m_run))
    EXPECT_NE(entry.path().filename().string().rfind("zizA", 0), 0u) << entry.path();
}

// An --out that names the list (also through a link) or one of its lock
// files is refused before anything is fetched; the list stays as it was.
TEST_F(Hostile, OutputThatNamesTheListIsRefused) {
  AddOffer("201");
  Start();
  WriteList({"201", "999"});
  const std::string before = ReadBytes(ListPath());
  fs::create_symlink(ListPath(), m_run / "out" / "link.csv");
  for (const std::string& out : {ListPath(), OutPath("link.csv"), ListPath() + ".lock", ListPath() + ".run",
                                 (m_run / "out" / ".." / "items.txt").string()}) {
    const varnel::e2e::CliResult run = Run(Copy(ListPath(), out));
    EXPECT_EQ(run.status, 1) << out << "\n" << run.out;
    EXPECT_NE(run.out.find("choose another --out"), std::string::npos) << run.out;
    EXPECT_EQ(ReadBytes(ListPath()), before) << out;
  }
  EXPECT_EQ(sim->RequestLog().size(), 0u);
}

// Files of the user's whose names end like other programs' temporaries stay
// where they are when a fresh copy cleans up beside its package.
TEST_F(Hostile, UsersFilesThatLookLikeTemporariesStay) {
  AddOffer("301");
  Start();
  WriteList({"301"});
  const fs::path pictures = m_run / "out" / "pkg";
  fs::create_directories(pictures / "sub");
  const std::vector<fs::path> mine = {pictures / "report.doc.tmp-Ab12Cd", pictures / "sub" / "thesis.tex.tmp-zz99QQ",
                                      pictures / ".tmp-abcdefghijkl", m_run / "out" / "pkg.csv.tmp-Ab12Cd"};
  for (const fs::path& file : mine) std::ofstream(file) << "the user's own work";
  const varnel::e2e::CliResult run = Run(Copy(ListPath(), OutPath()));
  ASSERT_EQ(run.status, 0) << run.out;
  for (const fs::path& file : mine) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }
}

// Separators, quotes and line breaks in reply fields the package writes
// without quotes fail their items, naming the field; an ID that is no
// number is left out of the list as it is read.
TEST_F(Hostile, SeparatorsInNumberFieldsFailTheirItems) {
  AddOffer("401", "escaped.amount = 1\\r\\n\"X\",q\n");
  AddOffer("402", "escaped.amount = 7,8,9\n");
  AddOffer("403", "escaped.postCategryId = 10\\t31\\r\\n910\n");
  AddOffer("404");
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> failed;  // the failing offers, in list order
    std::string field;                // the field each names
  } cases[] = {
      {"Taobao Assistant package", 5, {"401", "402"}, "amount"},
      {"Business Assistant package: amount and postCategryId", 4, {"401", "402", "403"}, ""},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(varnel::text::WriteFileAtomically(
        (m_run / "options" / "options.ini").string(),
        varnel::text::Utf8ToGbk("[DL_PIC]\r\ndownload=假\r\nfall=1\r\nqcl=1\r\n[SAVE]\r\ntype=" +
                                std::to_string(c.type) + "\r\n")));
    WriteList({"401", "402", "403", "404"});
    std::ofstream(ListPath(), std::ios::app) << "\r\nitem x||4,5||1.00||http://shop.invalid/x\r\n";
    const std::string out = OutPath("pkg" + std::to_string(c.type) + ".csv");
    const varnel::e2e::CliResult run = Run(Copy(ListPath(), out));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("列表中的宝贝不复制，ID不是数字：item x"), std::string::npos) << run.out;
    EXPECT_EQ(CountOf(run.out, "个宝贝处理出错：字段 "), c.failed.size()) << run.out;
    if (!c.field.empty()) {
      EXPECT_EQ(CountOf(run.out, "字段 " + c.field + " 不是数字"), 2u) << run.out;
    }
    EXPECT_EQ(ListIds(), c.failed);
    const std::string package = c.type == 4 ? varnel::text::CharsetToUtf8(ReadBytes(out).substr(2), "UTF-16LE") : Package(out);
    const size_t headerLines = 3;
    EXPECT_EQ(CountOf(package, "\n"), headerLines + 4 - c.failed.size()) << package;
    // Every row has the header's number of fields.
    const char separator = c.type == 4 ? '\t' : ',';
    const size_t fields = c.type == 4 ? 25 : 48;
    for (const std::string id : {"401", "402", "403", "404"}) {
      if (std::find(c.failed.begin(), c.failed.end(), id) != c.failed.end()) {
        EXPECT_EQ(RowsOf(package, "宝贝 " + id), 0u) << id;
        continue;
      }
      const size_t at = package.find("宝贝 " + id);
      ASSERT_NE(at, std::string::npos) << id;
      const size_t begin = package.rfind('\n', at) + 1;
      const std::string row = package.substr(begin, package.find("\r\n", at) - begin);
      EXPECT_EQ(size_t(std::count(row.begin(), row.end(), separator)) + 1, fields) << row;
    }
  }
}

// A journal begun for one list is not continued from another: that run is
// refused (the other list and the package untouched) until --fresh, and the
// first list's own run continues it.
TEST_F(Hostile, JournalOfAnotherListIsNotContinued) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 10; ++i) {
    ids.push_back(std::to_string(500 + i));
    AddOffer(ids.back());
  }
  AddOffer("601");
  AddOffer("602");
  Start();
  WriteList(ids, "first.txt");
  WriteList({"601", "602"}, "other.txt");
  // What a run of the first list killed after eight items leaves.
  varnel::copy::JournalHead head;
  head.type = varnel::settings::PackageType::TaobaoAssistant;
  head.shape.pictureFolder = (m_run / "out" / "pkg").string();
  head.listPath = fs::canonical(ListPath("first.txt")).string();
  {
    varnel::copy::RunJournal journal;
    ASSERT_TRUE(journal.Start(varnel::copy::JournalPath(OutPath()), head));
    for (int i = 0; i < 8; ++i)
      ASSERT_TRUE(journal.Append({"item " + ids[size_t(i)], "1.00", "http://shop.invalid/" + ids[size_t(i)],
                                  ids[size_t(i)]},
                                 "\"宝贝 " + ids[size_t(i)] + "\",journalled\r\n"));
    ASSERT_TRUE(journal.Close());
  }

  const varnel::e2e::CliResult other = Run(Copy(ListPath("other.txt"), OutPath()));
  EXPECT_EQ(other.status, 1) << other.out;
  EXPECT_NE(other.out.find("列表文件：未完成的采集为“" + head.listPath), std::string::npos) << other.out;
  EXPECT_EQ(ListIds("other.txt"), (std::vector<std::string>{"601", "602"}));
  EXPECT_FALSE(fs::exists(OutPath()));

  const varnel::e2e::CliResult first = Run(Copy(ListPath("first.txt"), OutPath()));
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("下载总数： 10\n成功下载： 10\n"), std::string::npos) << first.out;
  EXPECT_TRUE(ListIds("first.txt").empty());
  EXPECT_EQ(CountOf(Package(OutPath()), "journalled"), 8u);

  const varnel::e2e::CliResult fresh = Run(Cli({"copy", "--list", ListPath("other.txt"), "--out", OutPath("b.csv"), "--fresh"}));
  ASSERT_EQ(fresh.status, 0) << fresh.out;
  EXPECT_TRUE(ListIds("other.txt").empty());
}

// A list that is no regular file (a pipe, a folder, a link to either) is
// refused by both commands, and no lock file is made beside it.
TEST_F(Hostile, ListThatIsNoFileIsRefusedWithoutLockFiles) {
  AddOffer("701");
  AddShop("shop7", {"701"});
  Start();
  ASSERT_EQ(::mkfifo((m_run / "pipe").c_str(), 0644), 0);
  fs::create_directory(m_run / "folder");
  fs::create_symlink(m_run / "pipe", m_run / "pipe-link");
  fs::create_symlink("/dev/zero", m_run / "zero-link");
  for (const std::string name : {"pipe", "folder", "pipe-link", "zero-link"}) {
    const std::string list = (m_run / name).string();
    for (const auto& args : {Copy(list, OutPath()), Collect("shop", Shop("shop7"), list)}) {
      const varnel::e2e::CliResult run = Run(args);
      EXPECT_EQ(run.status, 1) << name << "\n" << run.out;
      EXPECT_NE(run.out.find(list + ": "), std::string::npos) << run.out;
    }
    for (const std::string suffix : {".lock", ".run"}) {
      EXPECT_FALSE(fs::exists(m_run / (name + suffix))) << name << suffix;
      EXPECT_FALSE(fs::exists("/dev/zero" + suffix));
    }
  }
}

// Collection adds an offer once: a shop that shows one page for every page
// number gives its three offers once, and a second collection adds nothing.
TEST_F(Hostile, RepeatedPagesAddEachOfferOnce) {
  for (const char* id : {"711", "712", "713"}) AddOffer(id);
  AddShop("repeat", {"711", "712", "713"}, "claimPages = 3\nrepeatPage = yes");
  Start();
  varnel::e2e::CliResult run = Run(Collect("shop", Shop("repeat")));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ListIds(), (std::vector<std::string>{"711", "712", "713"}));
  EXPECT_EQ(CountOf(run.out, "跳过了 3 个已在列表中的宝贝"), 2u) << run.out;
  EXPECT_NE(run.out.find("宝贝下载完成 【共提取了：  3  个宝贝】"), std::string::npos) << run.out;

  run = Run(Collect("shop", Shop("repeat")));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ListIds().size(), 3u);
  EXPECT_EQ(CountOf(run.out, "跳过了 3 个已在列表中的宝贝"), 3u) << run.out;
}

// A page count that is no positive whole number reads page 1.
TEST_F(Hostile, OddPageCountsReadPageOne) {
  const std::vector<std::string> claims = {"-5", "0.5", "-99999999999999999999"};
  for (const char* id : {"721", "722", "723", "724"}) AddOffer(id);
  for (size_t i = 0; i < claims.size(); ++i)
    AddShop("odd" + std::to_string(i), {"721", "722", "723", "724"}, "claimPages = " + claims[i]);
  Start();
  for (size_t i = 0; i < claims.size(); ++i) {
    const std::string list = ListPath("odd" + std::to_string(i) + ".txt");
    const varnel::e2e::CliResult run = Run(Collect("shop", Shop("odd" + std::to_string(i)), list));
    EXPECT_EQ(run.status, 0) << claims[i] << "\n" << run.out;
    EXPECT_NE(run.out.find("页码数“" + claims[i] + "”不是正整数，按 1 页读取"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("从第 1 页到第  1  页"), std::string::npos) << run.out;
    EXPECT_EQ(ListIds("odd" + std::to_string(i) + ".txt"), (std::vector<std::string>{"721", "722", "723"}));
  }
}

// collect --json: one event per line on standard output, the page that
// cannot be read among them, and the end of the crawl with its row count and
// the page it missed.
TEST_F(Hostile, CollectJsonNamesTheUnreadablePage) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 7; ++i) {
    ids.push_back(std::to_string(740 + i));
    AddOffer(ids.back());
  }
  AddShop("down", ids, "failPages = 2");
  Start();
  std::vector<std::string> args = Collect("shop", Shop("down"));
  args.push_back("--json");
  const varnel::e2e::CliResult run =
      varnel::e2e::RunProgram(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  EXPECT_EQ(run.status, 1) << run.out;
  const std::vector<nlohmann::json> events = varnel::support::JsonLines(run.out);
  const std::map<std::string, int> kinds = varnel::support::KindCounts(events);
  EXPECT_EQ(kinds.at("page_started"), 3) << run.out;
  EXPECT_EQ(kinds.at("page_read"), 2);
  EXPECT_EQ(kinds.at("page_failed"), 1);
  EXPECT_EQ(kinds.at("collect_finished"), 1);
  const nlohmann::json failed = varnel::support::FirstOfKind(events, "page_failed");
  EXPECT_EQ(failed.value("row", 0), 2);
  EXPECT_EQ(failed.value("total", 0), 3);
  EXPECT_EQ(failed.value("detail", ""), "HTTP 503");
  const nlohmann::json finished = varnel::support::FirstOfKind(events, "collect_finished");
  EXPECT_EQ(finished.value("rows", 0), 4);
  EXPECT_EQ(finished.value("detail", ""), "2");
  EXPECT_NE(finished.value("text", "").find("】，第 2 页读取失败"), std::string::npos) << finished.dump();
  EXPECT_EQ(ListIds().size(), 4u);
}

// A listing page that cannot be read is tried once more; one that still
// fails is named, the crawl goes on, and the command exits 1 with the rows
// of the other pages kept. A page over MaxPageBytes fails the same way.
TEST_F(Hostile, UnreadablePagesAreNamedAndFailTheCollection) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 7; ++i) {
    ids.push_back(std::to_string(730 + i));
    AddOffer(ids.back());
  }
  AddShop("down", ids, "failPages = 2");
  AddShop("flaky", ids, "flakyPages = 2");
  AddShop("huge", ids, "padPage = 2:256");
  Start(5, "MaxPageBytes=65536\n");
  const struct {
    std::string shop;
    int status;
    size_t rows;
    std::string line;  // a line the log holds
  } cases[] = {
      {"down", 1, 4, "第2页读取失败：HTTP 503"},
      {"flaky", 0, 7, "读取成功"},
      {"huge", 1, 4, "页面超过大小限制（65536 字节）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shop);
    const std::string list = ListPath(c.shop + ".txt");
    const varnel::e2e::CliResult run = Run(Collect("shop", Shop(c.shop), list));
    EXPECT_EQ(run.status, c.status) << c.shop << "\n" << run.out;
    EXPECT_EQ(ListIds(c.shop + ".txt").size(), c.rows) << c.shop;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    if (c.status == 1) {
      EXPECT_EQ(CountOf(run.out, "读取成功"), 2u) << run.out;
      EXPECT_NE(run.out.find("】，第 2 页读取失败"), std::string::npos) << run.out;
    }
  }
  // Nothing listening at all.
  const varnel::e2e::CliResult dead = Run(Collect("shop", "http://127.0.0.1:1/", ListPath("dead.txt")));
  EXPECT_EQ(dead.status, 1) << dead.out;
  EXPECT_NE(dead.out.find("店铺页面读取失败"), std::string::npos) << dead.out;
}

// Settings beyond what every layer holds: a time limit past a day is used
// as a day with a warning; a service.ini past 1 MiB is not read.
TEST_F(Hostile, OversizedSettingsAreWarnedAbout) {
  for (const char* id : {"741", "742"}) AddOffer(id);
  AddShop("limits", {"741", "742"});
  Start(5, "RequestTimeLimit=2147484\n");
  varnel::e2e::CliResult run = Run(Collect("shop", Shop("limits")));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("RequestTimeLimit=2147484 超过上限 86400"), std::string::npos) << run.out;
  run = Run(Copy(ListPath(), OutPath()));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("成功下载： 2"), std::string::npos) << run.out;

  {
    std::ofstream big(m_run / "options" / "service.ini", std::ios::app);
    big << "\n; " << std::string(std::size_t(1) << 20, 'x') << "\n";
  }
  run = Run(Cli({"preset"}));
  EXPECT_NE(run.out.find("超过 1048576 字节（设置文件的上限）"), std::string::npos) << run.out;
}

// A list past 64 MiB is refused unread; a collection appends to the list
// in place instead of rewriting it.
TEST_F(Hostile, ListsAreReadToACapAndGrownInPlace) {
  for (const char* id : {"751", "752"}) AddOffer(id);
  AddShop("grow", {"751", "752"});
  Start();
  {
    std::ofstream(ListPath("huge.txt")) << "x";
    fs::resize_file(ListPath("huge.txt"), (std::uintmax_t(64) << 20) + 1);  // sparse: no room taken
  }
  varnel::e2e::CliResult run = Run(Copy(ListPath("huge.txt"), OutPath()));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("64 MiB 的上限"), std::string::npos) << run.out;
  run = Run(Collect("shop", Shop("grow"), ListPath("huge.txt")));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("64 MiB 的上限"), std::string::npos) << run.out;

  WriteList({"1"});
  struct stat before {};
  ASSERT_EQ(::stat(ListPath().c_str(), &before), 0);
  run = Run(Collect("shop", Shop("grow")));
  ASSERT_EQ(run.status, 0) << run.out;
  struct stat after {};
  ASSERT_EQ(::stat(ListPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, grown
  EXPECT_EQ(ListIds(), (std::vector<std::string>{"1", "751", "752"}));
}

// A reader of the log that goes away ends nothing: the package is written,
// the list emptied, and the exit status is as it would be.
TEST_F(Hostile, ClosedStandardOutputEndsNothing) {
  for (int i = 1; i <= 6; ++i) AddOffer(std::to_string(760 + i));
  Start();
  WriteList({"761", "762", "763", "764", "765", "766"});
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = Spawn(Copy(ListPath(), OutPath()), fds[1]);
  ::close(fds[1]);
  char first = 0;
  ASSERT_EQ(::read(fds[0], &first, 1), 1);
  ::close(fds[0]);  // as `| head -c 1` does
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_TRUE(ListIds().empty());
  EXPECT_EQ(RowsOf(Package(OutPath()), "宝贝 766"), 1u);
}

// A package name longer than the file system allows is named as such.
TEST_F(Hostile, NameTooLongIsSaidAsItIs) {
  AddOffer("771");
  Start();
  WriteList({"771"});
  const varnel::e2e::CliResult run = Run(Copy(ListPath(), OutPath(std::string(300, 'n') + ".csv")));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("File name too long"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("不符"), std::string::npos) << run.out;
  EXPECT_EQ(ListIds(), (std::vector<std::string>{"771"}));
}

}  // namespace

namespace {

// A picture address that begins another one ("…/p.jpg" and "…/p.jpg.png")
// spoils neither reference: each names its own downloaded file.
TEST_F(Hostile, PrefixPictureAddressesKeepTheirOwnFiles) {
  AddOffer("781");
  std::ofstream(m_run / "sim" / "details" / "781.html", std::ios::binary)
      << "<p><img src=\"{base}/img/p.jpg\"><img src=\"{base}/img/p.jpg.png\"></p>";
  Start();
  WriteOptionsFile(true, 5);
  WriteList({"781"});
  const varnel::e2e::CliResult run = Run(Copy(ListPath(), OutPath()));
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string package = Package(OutPath());
  EXPECT_EQ(varnel::support::MissingLocalPictures(package), std::vector<std::string>()) << package;
  EXPECT_EQ(CountOf(package, "file://"), 2u) << package;
  EXPECT_EQ(package.find("/img/p.jpg"), std::string::npos) << package;  // both made local
  std::vector<std::string> files;
  for (size_t at = package.find("file://"); at != std::string::npos; at = package.find("file://", at + 7))
    files.push_back(package.substr(at + 7, package.find('"', at) - at - 7));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0], files[1]);
}

}  // namespace
