// varnel-cli collect on real pages of the marketplace, saved by browsers and
// kept beside the repository in ../shared/real-pages with a README that lists
// the rows each page must give. The pages are served from loopback at the
// addresses Varnel expects, as the marketplace sends them (UTF-8, the charset
// named in the answer). Skipped when the folder is not there.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliStderr.h"
#include "SimRunDir.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"

namespace varnel::e2e {
namespace {

namespace fs = std::filesystem;
using ports::ItemRow;

const std::string kLock = "  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！\r\n";

// What the program returns when it cannot run at all (ctest's SKIP_RETURN_CODE).
constexpr int kSkipReturnCode = 77;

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
  size_t at = 1;
  while (at < line.size()) {
    size_t end = line.find('|', at);
    if (end == std::string::npos) break;
    std::string cell = line.substr(at, end - at);
    while (!cell.empty() && cell.front() == ' ') cell.erase(cell.begin());
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    cells.push_back(cell);
    at = end + 1;
  }
  return cells;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// What the README lists: the keyword page's offers (ID, title) in order, and
// each item page's file, ID and name.
struct Expected {
  std::vector<std::pair<std::string, std::string>> keywordOffers;
  std::vector<std::vector<std::string>> items;
};

Expected ReadExpected(const fs::path& readme) {
  Expected expected;
  std::istringstream in(ReadFile(readme));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() == 2 && AllDigits(cells[0])) expected.keywordOffers.emplace_back(cells[0], cells[1]);
    if (cells.size() == 3 && cells[0].ends_with(".html") && AllDigits(cells[1])) expected.items.push_back(cells);
  }
  return expected;
}

class RealPages : public support::RunDir {
 protected:
  void SetUp() override {
    m_folder = RealPagesFolder();
    if (!fs::is_regular_file(m_folder / "README.md")) GTEST_SKIP() << "no real pages at " << m_folder;
    m_expected = ReadExpected(m_folder / "README.md");

    auto serve = [this](const std::string& file, httplib::Response& res) {
      const fs::path path = m_folder / file;
      if (!fs::is_regular_file(path)) {
        res.status = 404;
        return;
      }
      res.set_content(ReadFile(path), "text/html; charset=utf-8");
    };
    m_server.Get(".*", [this, serve](const httplib::Request& req, httplib::Response& res) {
      const std::string host = req.get_header_value("Host");
      if (host.rfind("robot.", 0) == 0) return serve("robot-check.html", res);
      if (req.path.rfind("/selloffer/offer_search/keywords=", 0) == 0) return serve("keyword-search-2024.html", res);
      if (req.path.rfind("/offer/", 0) == 0 && req.path.ends_with(".html"))
        return serve("item-" + req.path.substr(7, req.path.size() - 12) + ".html", res);
      res.status = 404;
    });
    const int port = m_server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    m_listener = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_port = std::to_string(port);

    RunDir::SetUp();
    if (HasFatalFailure()) return;
    WriteService("MarketDetailHost=detail.localhost:" + m_port + "\r\nSecurityCheckHost=sec.localhost\r\nRequestTimeLimit=20\r\n");
  }
  void TearDown() override {
    if (m_listener.joinable()) {
      m_server.stop();
      m_listener.join();
    }
    RunDir::TearDown();
  }

  CliOutput Collect(const std::string& kind, const std::string& address) {
    return RunCliWithStderr({"--run-dir", runDir, "collect", kind, address, "--list", runDir + "/items.txt"},
                            runDir + "/stderr.txt", {{"VARNEL_COOKIE_FILE", runDir + "/cookies.txt"}});
  }
  std::vector<ItemRow> TakeRows() {
    std::vector<ItemRow> rows;
    EXPECT_TRUE(itemlist::ReadListFile(runDir + "/items.txt", rows));
    fs::remove(runDir + "/items.txt");
    return rows;
  }
  std::string Offer(const std::string& id) { return "http://detail.localhost:" + m_port + "/offer/" + id + ".html"; }

  fs::path m_folder;
  Expected m_expected;
  httplib::Server m_server;
  std::thread m_listener;
  std::string m_port;
};

TEST_F(RealPages, KeywordSearchPage) {
  ASSERT_FALSE(m_expected.keywordOffers.empty());
  // The keywords sit in the path: the page addresses of a list add "?&pageNum=n"
  // to it, and the test server's HTTP library refuses a second "?".
  CliOutput run = Collect(
      "list", "http://s.localhost:" + m_port + "/selloffer/offer_search/keywords=%CA%D6%BB%FA%CA%FD%BE%DD%CF%DF");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<ItemRow> rows = TakeRows();
  ASSERT_EQ(rows.size(), m_expected.keywordOffers.size()) << run.out;
  size_t prices = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [id, title] = m_expected.keywordOffers[i];
    EXPECT_EQ(rows[i].offerId, id);
    EXPECT_EQ(rows[i].name, title);
    EXPECT_EQ(rows[i].address, Offer(id));
    EXPECT_FALSE(rows[i].price.empty()) << id;
    prices += !rows[i].price.empty();
    std::cout << "  " << rows[i].offerId << "  ¥" << rows[i].price << "  " << rows[i].name << "\n";
  }
  std::cout << "keyword page: " << rows.size() << " rows, " << prices << " with a price\n";
}

TEST_F(RealPages, ItemPages) {
  for (const std::vector<std::string>& item : m_expected.items) {
    const std::string& file = item[0];
    SCOPED_TRACE(file);
    if (!fs::is_regular_file(m_folder / file)) continue;
    CliOutput run = Collect("item", Offer(item[1]));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<ItemRow> rows = TakeRows();
    ASSERT_EQ(rows.size(), 1u) << run.out;
    EXPECT_EQ(rows[0], (ItemRow{item[2], rows[0].price, Offer(item[1]), item[1]}));
    std::cout << "  " << file << ": " << rows[0].offerId << "  ¥" << rows[0].price << "  " << rows[0].name << "\n";
  }
}

TEST_F(RealPages, RobotCheckPage) {
  if (!fs::is_regular_file(m_folder / "robot-check.html")) GTEST_SKIP() << "no robot-check.html";
  for (const auto& [kind, path] :
       std::vector<std::pair<std::string, std::string>>{{"shop", "/"}, {"item", "/offer/775610063728.html"}}) {
    SCOPED_TRACE(kind);
    CliOutput run = Collect(kind, "http://robot.localhost:" + m_port + path);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(run.out.ends_with(kLock)) << run.out;
    EXPECT_TRUE(run.err.ends_with(kLock)) << run.err;
    EXPECT_TRUE(TakeRows().empty());
  }
}

}  // namespace
}  // namespace varnel::e2e

// Without the real pages beside the repository nothing here can run: the
// program then ends with ctest's skip code, so that ctest shows it skipped
// rather than passed.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path folder = varnel::e2e::RealPagesFolder();
  if (!std::filesystem::is_regular_file(folder / "README.md")) {
    std::cout << "skipped: no real pages at " << folder.string() << "\n";
    return varnel::e2e::kSkipReturnCode;
  }
  return RUN_ALL_TESTS();
}
