// The offer read from real item pages of the marketplace, saved by browsers and
// kept beside the repository in ../shared/real-pages, whose README lists what
// each page's embedded data holds. Skipped when the folder is not there.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/copy/ItemPage.h"

namespace varnel::copy {
namespace {

namespace fs = std::filesystem;

fs::path RealPagesFolder() {
  // The folder sits beside the repository, whose root is three levels above
  // market-sim's data set.
  return fs::path(VARNEL_SIM_DATA_DIR).parent_path().parent_path().parent_path().parent_path() / "shared" /
         "real-pages";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    const size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
  }
  return cells;
}

// The README's table of the item pages' data: for each page file, the row
// captions and their cells.
std::map<std::string, std::map<std::string, std::string>> ItemPageTable(const std::string& readme) {
  std::map<std::string, std::map<std::string, std::string>> table;
  std::vector<std::string> files;
  std::stringstream in(readme);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("|", 0) != 0) {
      files.clear();
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() < 3) continue;
    if (cells[0].empty() && cells[1].rfind("item-", 0) == 0) {
      files.assign(cells.begin() + 1, cells.end());
      continue;
    }
    for (size_t i = 0; i < files.size() && i + 1 < cells.size(); ++i) table[files[i]][cells[0]] = cells[i + 1];
  }
  return table;
}

std::string FirstMatch(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(RealItemPages, EachPageGivesTheRecordItsReadmeLists) {
  const fs::path folder = RealPagesFolder();
  if (!fs::exists(folder / "README.md")) GTEST_SKIP() << "no real pages at " << folder;
  const auto table = ItemPageTable(ReadFile(folder / "README.md"));
  ASSERT_EQ(table.size(), 2u);
  for (const auto& [file, expected] : table) {
    SCOPED_TRACE(file);
    const std::string page = ReadFile(folder / file);
    ASSERT_FALSE(page.empty());
    const ItemPageOffer offer = ReadItemPage(page, FirstMatch(file, R"(item-(\d+)\.html)"));
    ASSERT_EQ(offer.kind, PageKind::Offer);
    const OfferRecord& r = offer.record;
    EXPECT_EQ(r.subject, expected.at("`offerTitle`"));

    const std::string images = expected.at("`offerImgList`");
    ASSERT_TRUE(r.gallery);
    EXPECT_EQ(std::to_string(r.gallery->size()), FirstMatch(images, R"(^(\d+) addresses)"));
    EXPECT_EQ(r.gallery->front(), FirstMatch(images, "first `([^`]+)`"));

    EXPECT_EQ(std::to_string(CountOf(r.skuText, "specAttributes")),
              FirstMatch(expected.at("`skuModel.skuInfoMap`"), R"(^(\d+) SKUs)"));

    // "1 → 18.00, 50 → 17.00 (`skuPriceType` rangePrice)": the ladder text.
    const std::string ladder = expected.at("`skuParam.skuRangePrices`");
    std::string ranges;
    const std::regex step(R"((\d+) → ([0-9.]+))");
    for (std::sregex_iterator it(ladder.begin(), ladder.end(), step), end; it != end; ++it)
      ranges += (*it)[1].str() + ",," + (*it)[2].str() + ";";
    EXPECT_EQ(r.priceRangesText, ranges);
    EXPECT_EQ(r.skuTradeFlag, FirstMatch(ladder, R"(`skuPriceType` (\w+))") == "skuPrice" ? "1" : "0");

    EXPECT_EQ(r.amount, expected.at("`canBookedAmount`"));
    EXPECT_NE(r.featureText.find("\"\"1459\"\":\"\"" + expected.at("`offerUnit`") + "\"\""), std::string::npos);
    EXPECT_EQ(r.productUnitWeight, expected.at("`unitWeight`"));
    EXPECT_EQ(r.postCategryId, expected.at("`postCategoryId`"));

    // "5, in the module … (first: fid 1200 结构 = 有脚纽扣)"
    const std::string attributes = expected.at("attributes");
    EXPECT_EQ(std::to_string(CountOf(r.featureText, "\"\":\"\"") - 3), FirstMatch(attributes, R"(^(\d+))"));
    std::smatch first;
    ASSERT_TRUE(std::regex_search(attributes, first, std::regex(R"(first: fid (\d+) \S+ = ([^)]+)\))")));
    EXPECT_EQ(r.featureText.rfind("{\"\"" + first[1].str() + "\"\":\"\"" + first[2].str() + "\"\",", 0), 0u)
        << r.featureText;

    EXPECT_EQ(offer.detailUrl, FirstMatch(expected.at("`detailUrl`"), "`([^`]+)`"));
  }
  // The page served in place of an item page to a suspected robot.
  EXPECT_EQ(ReadItemPage(ReadFile(folder / "robot-check.html"), "1").kind, PageKind::RobotCheck);
}

}  // namespace
}  // namespace varnel::copy
