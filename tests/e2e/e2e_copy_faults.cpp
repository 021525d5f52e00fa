// varnel-cli copy when the disk gives out and when it is killed while it
// writes the package: what the user finds afterwards (the package, the list,
// the pictures the package names, the files left behind), and what the same
// command finds when it is run again.

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PackageText.h"
#include "CliRun.h"
#include "market-sim/MarketSim.h"
#include "SimRunDir.h"
#include "core/copy/RunJournal.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/AtomicStream.h"
#include "core/text/Gbk.h"

namespace {

namespace fs = std::filesystem;
using varnel::ports::ItemRow;

using varnel::support::CountOf;
using varnel::support::ReadBytes;

using varnel::support::MissingLocalPictures;
using varnel::support::RowsOf;

bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

class CopyFaults : public varnel::support::SimRunDir {
 protected:
  // market-sim starts on the data set each test makes (Start).
  bool StartsSimAtSetUp() const override { return false; }
  void SetUp() override {
    SimRunDir::SetUp();
    if (HasFatalFailure()) return;
    m_run = runDir;
    fs::create_directories(m_run / "out");
    fs::create_directories(m_run / "sim" / "details");
    m_market = "[credential]\nappkey = 7654321\nappsecret = a1b2c3d4e5\n\n";
  }

  // An offer of the data set; `{base}` in images and details is the server.
  void AddOffer(const std::string& id, const std::string& subject, const std::vector<std::string>& images,
                const std::string& details) {
    m_market += "[offer " + id + "]\nsubject = " + subject + "\nprice = 9\nretail = 19.9\namount = 10\nweight = 0.2\n";
    for (const std::string& image : images) m_market += "image = " + image + "\n";
    m_market += "details = " + id + ".html\n\n";
    std::ofstream(m_run / "sim" / "details" / (id + ".html"), std::ios::binary) << details;
    m_ids.push_back(id);
  }
  // Starts market-sim on the data set, and writes the run directory's
  // service.ini, options (pictures downloaded, Taobao package) and list.
  void Start() {
    StartSimOnOwnData(m_market);
    if (HasFatalFailure()) return;
    const std::string host = "127.0.0.1:" + std::to_string(sim->Port());
    ASSERT_TRUE(varnel::text::WriteFileAtomically(
        (m_run / "options" / "service.ini").string(),
        "[service]\nServiceBaseUrl=" + sim->BaseUrl() + "\nOpenApiGatewayHost=" + host + "\nCredentialShift=3\n"));
    WriteOptionsFile(true, 5, 1, 1, "");
    WriteList();
  }
  // The list holds every offer of the data set.
  void WriteList() {
    std::vector<ItemRow> rows;
    for (const std::string& id : m_ids) rows.push_back({"item " + id, "1.00", "http://shop.invalid/" + id, id});
    ASSERT_TRUE(varnel::itemlist::WriteListFile(ListPath(), rows));
  }

  std::string ListPath() const { return (m_run / "items.txt").string(); }
  std::string OutPath(const std::string& name = "pkg.csv") const { return (m_run / "out" / name).string(); }
  std::string PictureFolder() const { return (m_run / "out" / "pkg").string(); }
  std::vector<std::string> ListLeft() const {
    std::vector<ItemRow> rows;
    varnel::itemlist::ReadListFile(ListPath(), rows);
    std::vector<std::string> ids;
    for (const ItemRow& row : rows) ids.push_back(row.offerId);
    return ids;
  }

  std::vector<std::string> CopyArgs(const std::string& out) const {
    return {std::string(VARNEL_BIN_DIR) + "/varnel-cli",
            "--run-dir",
            m_run.string(),
            "copy",
            "--list",
            ListPath(),
            "--out",
            out};
  }

  // Starts varnel-cli; its output goes to `outputFd` (or nowhere), its files
  // grow to `fileSizeLimit` at most.
  static pid_t Spawn(const std::vector<std::string>& args, int outputFd, rlim_t fileSizeLimit = RLIM_INFINITY) {
    return varnel::e2e::SpawnMerged(args, outputFd, fileSizeLimit);
  }
  // Runs varnel-cli to its end with its output and error together.
  static varnel::e2e::CliResult Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    return varnel::e2e::RunMerged(args, fileSizeLimit);
  }

  fs::path m_run;
  std::string m_market;
  std::vector<std::string> m_ids;
};

// A description with one picture of its own and a link.
std::string SmallDetails(const std::string& id) {
  return "<p>纯棉 " + id + "<img src=\"{base}/img/d" + id + ".jpg\"><a href=\"http://shop.invalid/" + id +
         "\">店铺</a></p>";
}

constexpr rlim_t kFileSizeLimit = 128 * 1024;
// A picture of 512 KiB: its file is cut off at the limit.
std::string BigPicture(const std::string& name) { return "{base}/fault/picture/late/" + name + ".jpg?kb=512"; }

// Pictures that cannot be written (a disk that fills up): those items fail,
// stay in the list and get no row; the rest are copied whole. Run again with
// room on the disk, the failed items are copied.
TEST_F(CopyFaults, PicturesThatCannotBeWrittenFailTheirItems) {
  AddOffer("801", "宝贝 801", {"{base}/img/g801.jpg"}, SmallDetails("801"));
  AddOffer("802", "宝贝 802", {"{base}/img/g802.jpg"},
           "<p>大图<img src=\"" + BigPicture("d802") + "\"><img src=\"{base}/img/d802b.png\"></p>");
  AddOffer("803", "宝贝 803", {"{base}/img/g803a.jpg", BigPicture("g803")}, SmallDetails("803"));
  AddOffer("804", "宝贝 804", {"{base}/img/g804.jpg"}, SmallDetails("804"));
  Start();

  const varnel::e2e::CliResult full = Run(CopyArgs(OutPath()), kFileSizeLimit);
  ASSERT_EQ(full.status, 0) << full.out;
  EXPECT_NE(full.out.find("下载总数： 4\n成功下载： 2\n下载失败： 2\n"), std::string::npos) << full.out;
  EXPECT_GE(CountOf(full.out, "图片文件写入失败："), 2u) << full.out;
  EXPECT_EQ(CountOf(full.out, "个宝贝处理出错：图片文件写入失败"), 2u) << full.out;
  EXPECT_EQ(ListLeft(), (std::vector<std::string>{"802", "803"}));
  const std::string first = varnel::text::GbkToUtf8(ReadBytes(OutPath()));
  for (const auto& [subject, rows] :
       std::map<std::string, size_t>{{"宝贝 801", 1}, {"宝贝 802", 0}, {"宝贝 803", 0}, {"宝贝 804", 1}})
    EXPECT_EQ(RowsOf(first, subject), rows) << subject;
  EXPECT_EQ(MissingLocalPictures(first), std::vector<std::string>());
  EXPECT_EQ(varnel::copy::RunTemporaryFiles(OutPath(), PictureFolder()), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(varnel::copy::JournalPath(OutPath())));
  // Nothing cut short is left under a picture's own name either.
  for (const auto& entry : fs::recursive_directory_iterator(PictureFolder())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_LT(entry.file_size(), kFileSizeLimit) << entry.path();
  }

  // The list now holds the two failed items; the package of the first run
  // stays as it is, so the second goes to a package of its own.
  const varnel::e2e::CliResult room = Run(CopyArgs(OutPath("again.csv")));
  ASSERT_EQ(room.status, 0) << room.out;
  EXPECT_NE(room.out.find("下载总数： 2\n成功下载： 2\n下载失败： 0\n"), std::string::npos) << room.out;
  EXPECT_TRUE(ListLeft().empty());
  const std::string second = varnel::text::GbkToUtf8(ReadBytes(OutPath("again.csv")));
  for (const std::string subject : {"宝贝 801", "宝贝 802", "宝贝 803", "宝贝 804"})
    EXPECT_EQ(RowsOf(first, subject) + RowsOf(second, subject), 1u) << subject;
  EXPECT_EQ(MissingLocalPictures(second), std::vector<std::string>());
  EXPECT_EQ(varnel::copy::RunTemporaryFiles(OutPath("again.csv"), (m_run / "out" / "again").string()),
            std::vector<std::string>());
}

// A 300-byte subject of Chinese characters with some GBK cannot write: the
// item's folder name is cut on a character boundary to at most 200 bytes, and
// every local picture address of the GBK package names a file that exists.
TEST_F(CopyFaults, LongSubjectGivesAFolderTheGbkPackageFinds) {
  // "€" has no GBK form; every character takes three bytes in UTF-8, so a
  // cut at 200 bytes falls inside one.
  std::string subject = "€";
  const std::string words[] = {"连", "衣", "裙"};
  for (size_t i = 0; subject.size() < 297; ++i) subject += words[i % 3];
  subject += "€";
  ASSERT_EQ(subject.size(), 300u);
  AddOffer("811", subject, {"{base}/img/g811.jpg"},
           "<p><img src=\"{base}/img/d811a.jpg\"><img src=\"{base}/img/d811b.gif\"></p>");
  Start();

  const varnel::e2e::CliResult result = Run(CopyArgs(OutPath()));
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(ListLeft().empty());
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(PictureFolder()))
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_LE(folders[0].size(), 200u);
  EXPECT_GT(folders[0].size(), 190u);
  EXPECT_TRUE(IsValidUtf8(folders[0])) << folders[0];
  const std::string package = varnel::text::GbkToUtf8(ReadBytes(OutPath()));
  EXPECT_EQ(CountOf(package, "file://" + PictureFolder() + "/" + folders[0] + "/"), 2u) << package;
  EXPECT_EQ(MissingLocalPictures(package), std::vector<std::string>());
}

// Killed while the package is being written (its temporary file exists, the
// journal holds every item), then run again: one package with every item
// once, the list emptied, no temporary file or journal left.
TEST_F(CopyFaults, KilledDuringTheFinalWrite) {
  // Rows of about 1 MB, so that writing the package takes a while.
  const int items = 60;
  std::string filler;
  while (filler.size() < 1024 * 1024)
    filler +=
        "<p style=\"color:#333\">纯棉连衣裙 夏季新款，宽松显瘦，透气舒适。<a href=\"http://shop.invalid/\">店铺</a></p>";
  for (int i = 0; i < items; ++i) {
    const std::string id = std::to_string(820000 + i);
    AddOffer(id, "宝贝 " + id, {"{base}/img/g" + id + ".jpg"},
             "<p><img src=\"{base}/img/d" + id + ".jpg\"></p>" + filler);
  }
  Start();
  const std::string journal = varnel::copy::JournalPath(OutPath());

  bool landed = false;
  int attempts = 0;
  for (; attempts < 3 && !landed; ++attempts) {
    fs::remove(journal);
    const pid_t pid = Spawn(CopyArgs(OutPath()), -1);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
      if (!varnel::text::TemporaryFilesOf(OutPath()).empty()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        landed = WIFSIGNALED(status) && !varnel::text::TemporaryFilesOf(OutPath()).empty();
        break;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // ended before it was caught writing
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the copy did not reach the final write";
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!landed) {
      // It finished first: start again from the full list.
      fs::remove(OutPath());
      WriteList();
    }
  }
  ASSERT_TRUE(landed) << "never caught while writing the package";
  std::cout << "killed while writing the package at attempt " << attempts << "\n";
  EXPECT_FALSE(fs::exists(OutPath()));
  EXPECT_EQ(varnel::copy::ScanJournal(journal).finished.size(), static_cast<size_t>(items));
  EXPECT_EQ(ListLeft().size(), static_cast<size_t>(items));

  const varnel::e2e::CliResult again = Run(CopyArgs(OutPath()));
  ASSERT_EQ(again.status, 0) << again.out;
  const std::string package = varnel::text::GbkToUtf8(ReadBytes(OutPath()));
  for (const std::string& id : m_ids) EXPECT_EQ(RowsOf(package, "宝贝 " + id), 1u) << id;
  EXPECT_EQ(CountOf(package, "\r\n"), static_cast<size_t>(items) + 3);
  EXPECT_TRUE(ListLeft().empty());
  EXPECT_EQ(MissingLocalPictures(package), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(varnel::copy::RunTemporaryFiles(OutPath(), PictureFolder()), std::vector<std::string>());
}

}  // namespace
