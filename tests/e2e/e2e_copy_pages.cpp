// varnel-cli copy with the offers read from today's item pages of market-sim:
// both packages with their pictures, the item page as the fallback of the
// open API, the robot check that ends a run, and pages that give no offer.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "market-sim/MarketSim.h"
#include "PackageText.h"
#include "SimRunDir.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace {

namespace fs = std::filesystem;
using varnel::ports::ItemRow;
using varnel::support::CountOf;
using varnel::support::MissingLocalPictures;
using varnel::support::ReadBytes;

struct CliResult {
  int status = -1;
  std::string out, err;
};

// The putong shop's items of the sample data set: subject, first ladder
// price, stock and a piece of the description each.
struct SampleItem {
  const char* id;
  const char* subject;  // as the package holds it (cleaned)
  const char* price;
  const char* stock;
};
const SampleItem kItems[] = {
    {"520100001", "2015秋季新款韩版修身连衣裙 A B C ", "10.5", "980"},
    {"520100002", "纯棉短袖T恤 男女同款", "12.00", "4800"},
    {"520100003", "加厚羊毛围巾", "28.00", "300"},
};

class CopyFromPages : public varnel::support::SimRunDir {
 protected:
  void SetUp() override {
    SimRunDir::SetUp();
    if (HasFatalFailure()) return;
    m_run = runDir;
    fs::create_directories(m_run / "out");
    WriteService("today");
  }

  std::string Port() const { return std::to_string(sim->Port()); }
  // service.ini with the item pages on `<detailHost>.localhost`.
  void WriteService(const std::string& detailHost) {
    m_detailHost = detailHost + ".localhost:" + Port();
    ASSERT_TRUE(varnel::text::WriteFileAtomically((m_run / "options" / "service.ini").string(),
                                                  "[service]\nServiceBaseUrl=" + sim->BaseUrl() +
                                                      "\nOpenApiGatewayHost=127.0.0.1:" + Port() +
                                                      "\nMarketDetailHost=" + m_detailHost + "\n"));
  }
  void WriteOptions(int type, bool download = true) { WriteOptionsFile(download, type); }
  // Rows whose addresses are shop pages (the item page is made from the ID),
  // or given whole.
  void WriteList(const std::vector<std::string>& ids, const std::vector<std::string>& addresses = {}) {
    std::vector<ItemRow> rows;
    for (size_t i = 0; i < ids.size(); ++i)
      rows.push_back({"item " + ids[i], "1.00",
                      i < addresses.size() ? addresses[i] : "http://putong.localhost:" + Port() + "/offer", ids[i]});
    ASSERT_TRUE(varnel::itemlist::WriteListFile(ListPath(), rows));
  }
  std::string ListPath() const { return (m_run / "items.txt").string(); }
  std::string OutPath() const { return (m_run / "out" / "pkg.csv").string(); }
  fs::path PictureFolder() const { return m_run / "out" / "pkg"; }

  CliResult Copy(const std::string& source) {
    const fs::path out = m_run / "stdout.txt", err = m_run / "stderr.txt";
    const std::string command = std::string("'") + VARNEL_BIN_DIR + "/varnel-cli' --run-dir '" + m_run.string() +
                                "' copy --list '" + ListPath() + "' --out '" + OutPath() + "' --source " + source +
                                " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(out), ReadBytes(err)};
  }
  std::vector<ItemRow> ListAfter() {
    std::vector<ItemRow> rows;
    varnel::itemlist::ReadListFile(ListPath(), rows);
    return rows;
  }
  // The package as UTF-8, whichever its type.
  std::string Package(int type) {
    const std::string bytes = ReadBytes(OutPath());
    return type == 4 ? varnel::text::CharsetToUtf8(bytes, "utf-16le") : varnel::text::GbkToUtf8(bytes);
  }
  size_t GalleryFiles(const char* extension) {
    size_t n = 0;
    if (fs::is_directory(PictureFolder()))
      for (const auto& entry : fs::directory_iterator(PictureFolder()))
        if (entry.path().extension() == extension && fs::file_size(entry.path()) > 0) ++n;
    return n;
  }

  fs::path m_run;
  std::string m_detailHost;
};

TEST_F(CopyFromPages, BothPackagesHoldEachItemWithItsPictures) {
  // 520100001 stands in window.context (bare number keys), 520100002 in
  // window.__INIT_DATA, 520100003 has no SKUs.
  for (const int type : {5, 4}) {
    SCOPED_TRACE(type);
    fs::remove_all(PictureFolder());
    WriteOptions(type);
    WriteList({"520100001", "520100002", "520100003"});
    const CliResult result = Copy("page");
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("下载总数： 3\n成功下载： 3\n下载失败： 0\n"), std::string::npos) << result.out;
    EXPECT_EQ(CountOf(result.out, "  数据来源：商品页面（" + m_detailHost + "）\n"), 1u);
    const std::string package = Package(type);
    const char separator = type == 4 ? '\t' : ',';
    for (const SampleItem& item : kItems) {
      const size_t at = package.find(std::string("\"") + item.subject + "\"");
      ASSERT_NE(at, std::string::npos) << item.subject << "\n" << package;
      const std::string row = package.substr(at, package.find("\r\n", at) - at);
      if (type == 5) {
        // price and stock are the 8th and 10th columns.
        EXPECT_NE(row.find(std::string(",1,") + item.price + ",0," + item.stock + ","), std::string::npos) << row;
      } else {
        EXPECT_NE(row.find(std::string(1, separator) + item.stock + separator + item.stock + separator),
                  std::string::npos)
            << row;
        EXPECT_NE(row.find(std::string(",,") + item.price + ";"), std::string::npos) << row;
      }
    }
    // The descriptions, cleaned, with their pictures saved and linked.
    EXPECT_NE(package.find("file://"), std::string::npos);
    EXPECT_TRUE(MissingLocalPictures(package).empty());
    EXPECT_EQ(package.find("<script"), std::string::npos);
    // The gallery: 3 + 1 + 1 pictures, each a file.
    EXPECT_EQ(GalleryFiles(type == 4 ? ".ali" : ".tbi"), 5u);
    // The SKUs of both wrappers reach the Business Assistant package.
    if (type == 4) {
      EXPECT_NE(package.find(R"(""3216"":""红"",""450"":""S"")"), std::string::npos) << package;
      EXPECT_NE(package.find(R"(""3216"":""白色""},""specId"":""520100002s1"",""price"":11.50)"), std::string::npos);
      EXPECT_NE(package.find(R"({""3216"":[{""红"":""http://127.0.0.1:)"), std::string::npos);
    }
    EXPECT_TRUE(ListAfter().empty());
  }
}

TEST_F(CopyFromPages, SourcesGiveTheSameDescriptionsAndSubjects) {
  WriteOptions(4, false);
  std::string byApi, byPage;
  // Descriptions without character references: the open API's reply decodes
  // them once (it is XML), the description script gives the markup as it is.
  for (const std::string source : {"api", "page"}) {
    WriteList({"520100002", "520100003"});
    const CliResult result = Copy(source);
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    (source == "api" ? byApi : byPage) = Package(4);
  }
  // Subject, category, description and weight stand in the same columns.
  auto columns = [](const std::string& package) {
    std::vector<std::string> kept;
    size_t at = package.find("\n0\t");
    for (; at != std::string::npos; at = package.find("\n0\t", at + 1)) {
      std::vector<std::string> fields;
      size_t from = at + 1;
      const size_t end = package.find("\r\n", from);
      for (size_t tab; (tab = package.find('\t', from)) < end; from = tab + 1)
        fields.push_back(package.substr(from, tab - from));
      if (fields.size() > 14) kept.push_back(fields[1] + "|" + fields[2] + "|" + fields[7] + "|" + fields[13]);
    }
    std::sort(kept.begin(), kept.end());  // the workers finish in any order
    return kept;
  };
  ASSERT_EQ(columns(byApi).size(), 2u) << byApi;
  EXPECT_EQ(columns(byPage), columns(byApi));
}

TEST_F(CopyFromPages, AutoReadsThePageOfAnOfferTheGatewayRefuses) {
  WriteOptions(5);
  WriteList({"520100002", "520500002"});  // the gateway refuses the second for every key
  const CliResult result = Copy("auto");
  ASSERT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_NE(result.out.find("成功下载： 2\n"), std::string::npos) << result.out;
  EXPECT_EQ(CountOf(result.out, "开放接口没有给出标题，改从商品页面读取"), 1u) << result.out;
  EXPECT_NE(Package(5).find("\"永远失败的商品\""), std::string::npos);
}

TEST_F(CopyFromPages, RobotCheckEndsTheRunAndKeepsItsRows) {
  WriteService("today-robot");  // the third item page on and after: the check
  WriteOptions(5, false);
  // More rows than workers, so that rows are left when the check comes.
  std::vector<std::string> ids;
  for (int i = 1; i <= 7; ++i) ids.push_back("52010000" + std::to_string(i));
  for (int i = 1; i <= 4; ++i) ids.push_back("52020000" + std::to_string(i));
  for (int i = 1; i <= 3; ++i) ids.push_back("52030000" + std::to_string(i));
  WriteList(ids);
  const CliResult result = Copy("page");
  ASSERT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_GE(CountOf(result.out, "淘宝锁定，请换账号登陆或换IP或稍后再试！"), 1u) << result.out;
  EXPECT_NE(result.out.find("未尝试： "), std::string::npos) << result.out;
  // At most the two pages before the check were copied; the rest stay.
  const std::vector<ItemRow> left = ListAfter();
  EXPECT_GE(left.size(), 12u);
  EXPECT_EQ(CountOf(result.out, "成功下载： " + std::to_string(ids.size() - left.size()) + "\n"), 1u) << result.out;
}

TEST_F(CopyFromPages, PagesWithoutDataOrDescriptionFailTheirItems) {
  WriteOptions(5);
  const std::string page = "http://" + m_detailHost + "/offer/";
  WriteList({"520100002", "520100003", "520100001"},
            {page + "520100002.html?fault=nodata", page + "520100003.html?fault=nocontent"});
  const CliResult result = Copy("page");
  ASSERT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_NE(result.out.find("商品页面没有商品数据：" + page + "520100002.html?fault=nodata"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("描述没有内容：http://127.0.0.1:" + Port() + "/today/desc/520100003.js?fault=nocontent"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("成功下载： 1\n下载失败： 2\n"), std::string::npos);
  const std::vector<ItemRow> left = ListAfter();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].offerId, "520100002");
  EXPECT_EQ(left[1].offerId, "520100003");
}

TEST_F(CopyFromPages, AnUnknownSourceIsRefused) {
  WriteOptions(5);
  WriteList({"520100002"});
  const CliResult result = Copy("browser");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--source api|page|auto"), std::string::npos) << result.err;
}

}  // namespace
