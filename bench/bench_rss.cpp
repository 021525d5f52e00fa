// Peak resident memory of a whole `varnel-cli copy` (a child process; its
// ru_maxrss through wait4) against market-sim, pictures downloaded, as a user
// runs it: 100 offers with 2 MB descriptions, and 1000 offers against 100 of
// them with 200 KB descriptions, so that the peak is seen not to grow with the
// number or the size of the finished items.
//
// The descriptions are shop HTML: styled paragraphs and tables of Chinese
// text, a few pictures (downloaded and made local by the cleaning passes) and
// links (removed when the package is written, qcl 2). Taobao layout (GBK).
//
// BM_CliRssHostileInputs measures what hostile input asks: a 512 MB listing
// page, a 1 GB service.ini and a 259 MB list file, each against a bound of
// 100 MB resident.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

constexpr int kGallery = 2;
constexpr int kDescriptionPictures = 4;

std::string OfferId(int i) { return std::to_string(700000 + i); }

// A description of about `bytes` bytes: its pictures spread over the text.
std::string Description(const std::string& id, size_t bytes) {
  const std::string block =
      "<div style=\"margin:0 auto;width:750px\"><p style=\"font-size:14px;color:#333\"><span>纯棉连衣裙 夏季新款，"
      "宽松显瘦，透气舒适，" +
      id +
      " 号款</span></p><table border=\"0\" cellpadding=\"2\"><tr><td>面料</td><td>棉 95%</td></tr><tr><td>尺码"
      "</td><td>S M L XL</td></tr></table><p><a href=\"http://shop.invalid/" +
      id + "\" target=\"_blank\">进店看看 &gt;&gt;</a>&nbsp;</p></div>\n";
  const size_t blocks = std::max<size_t>(1, bytes / block.size());
  std::string html;
  html.reserve(bytes + 4096);
  int picture = 0;
  for (size_t b = 0; b < blocks; ++b) {
    // The pictures spread evenly, the first at the start.
    for (; picture < kDescriptionPictures && b == static_cast<size_t>(picture) * blocks / kDescriptionPictures;
         ++picture)
      html += "<p><img src=\"{base}/img/d" + id + "-" + std::to_string(picture) + ".jpg\" align=\"absmiddle\"></p>\n";
    html += block;
  }
  return html;
}

// A data set of `count` offers with descriptions of about `bytes` bytes.
void WriteDataSet(const fs::path& dir, int count, size_t bytes) {
  fs::create_directories(dir / "details");
  std::ofstream ini(dir / "market.ini");
  ini << "[credential]\nappkey = 7654321\nappsecret = a1b2c3d4e5\n\n";
  for (int i = 0; i < count; ++i) {
    const std::string id = OfferId(i);
    ini << "[offer " << id << "]\nsubject = 纯棉连衣裙 夏季新款 " << id
        << "\nprice = 59\nretail = 99.9\namount = 100\nweight = 0.5\n";
    for (int g = 0; g < kGallery; ++g) ini << "image = {base}/img/g" << id << "-" << g << ".jpg\n";
    ini << "details = " << id << ".html\n\n";
    std::ofstream(dir / "details" / (id + ".html"), std::ios::binary) << Description(id, bytes);
  }
}

using varnel::bench::SimProcess;

struct CopyChild {
  int status = -1;
  double peakMb = 0;
  double seconds = 0;
  int rows = 0;  // package rows written
};

// A run directory pointed at `sim`, its list holding the first `count` offers,
// copied by varnel-cli into a fresh package.
CopyChild RunCopy(const fs::path& dir, const SimProcess& sim, int count) {
  const fs::path run = dir / ("run-" + std::to_string(count));
  fs::remove_all(run);
  fs::create_directories(run / "options");
  const std::string port = std::to_string(sim.Port());
  text::WriteFileAtomically((run / "options" / "service.ini").string(),
                            "[service]\nServiceBaseUrl=http://127.0.0.1:" + port +
                                "\nOpenApiGatewayHost=127.0.0.1:" + port + "\nCredentialShift=3\n");
  text::WriteFileAtomically(
      (run / "options" / "options.ini").string(),
      text::Utf8ToGbk("[DL_PIC]\r\ndownload=真\r\ntaobao_only=假\r\nfall=3\r\nqcl=2\r\n[SAVE]\r\ntype=5\r\n"));
  std::vector<ports::ItemRow> rows;
  for (int i = 0; i < count; ++i) rows.push_back({"连衣裙 " + OfferId(i), "99.9", "http://shop.invalid/", OfferId(i)});
  itemlist::WriteListFile((run / "items.txt").string(), rows);

  const fs::path package = run / "pkg.csv";
  CopyChild child;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const std::string program = std::string(VARNEL_BIN_DIR) + "/varnel-cli";
    execl(program.c_str(), program.c_str(), "--run-dir", run.c_str(), "copy", "--out", package.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  child.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // Every row ends in CRLF and the header has three lines.
  std::ifstream in(package, std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  child.rows = lines > 3 ? lines - 3 : 0;
  fs::remove_all(run);
  return child;
}

void Report(benchmark::State& state, const char* name, int count, size_t kb, const CopyChild& child) {
  state.counters[std::string(name) + "_MB"] = child.peakMb;
  std::printf("varnel-cli copy of %d offers of %zu KB: exit %d, %d rows, %.1f s, peak RSS %.1f MB\n", count, kb,
              child.status, child.rows, child.seconds, child.peakMb);
}

// (a) 100 offers with 2 MB descriptions.
void BM_CliRssBigDescriptions(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("varnel-bench-rss-big-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteDataSet(dir / "data", 100, 2048 * 1024);
  SimProcess sim(dir / "data");
  for (auto _ : state) {
    const CopyChild big = RunCopy(dir, sim, 100);
    Report(state, "peak", 100, 2048, big);
    state.counters["ratio_to_bound"] = big.peakMb / 150;
    std::printf("  / bound 150 MB: %.3f, / goal 80 MB: %.3f: %s\n", big.peakMb / 150, big.peakMb / 80,
                big.peakMb < 150 ? "within the bound" : "OVER the bound");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CliRssBigDescriptions)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// (b) 1000 offers against (c) the first 100 of them, 200 KB descriptions.
void BM_CliRssManyItems(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("varnel-bench-rss-many-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteDataSet(dir / "data", 1000, 200 * 1024);
  SimProcess sim(dir / "data");
  for (auto _ : state) {
    const CopyChild few = RunCopy(dir, sim, 100);
    const CopyChild many = RunCopy(dir, sim, 1000);
    Report(state, "peak_100", 100, 200, few);
    Report(state, "peak_1000", 1000, 200, many);
    state.counters["ratio"] = many.peakMb / few.peakMb;
    std::printf("  1000 offers / 100 offers: %.3f (bound 1.2): %s\n", many.peakMb / few.peakMb,
                many.peakMb <= 1.2 * few.peakMb ? "within" : "OVER");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CliRssManyItems)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Peak RSS of one varnel-cli command in `run` (its output to /dev/null).
CopyChild RunCli(const fs::path& run, const std::vector<std::string>& args) {
  CopyChild child;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string program = std::string(VARNEL_BIN_DIR) + "/varnel-cli";
    std::vector<std::string> all{program, "--run-dir", run.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  child.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return child;
}

// What a hostile server or a careless user hands the command line, against
// the bound of 100 MB resident: (a) a listing page of 512 MB, streamed
// without a length, is cut at MaxPageBytes; (b) a service.ini of 1 GB (a
// sparse file) is refused unread; (c) so is a list file of 259 MB.
void BM_CliRssHostileInputs(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("varnel-bench-rss-hostile-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteDataSet(dir / "data", 1, 1024);
  SimProcess sim(dir / "data");
  const fs::path run = dir / "run";
  fs::create_directories(run / "options");
  const std::string base = "http://127.0.0.1:" + std::to_string(sim.Port());
  constexpr double kBoundMb = 100;
  for (auto _ : state) {
    text::WriteFileAtomically((run / "options" / "service.ini").string(),
                              "[service]\nServiceBaseUrl=" + base + "\nRequestTimeLimit=120\n");
    const CopyChild page =
        RunCli(run, {"collect", "list", base + "/fault/big?mb=512&chunked=1&scid=1&", "--list",
                     (run / "items.txt").string()});
    {
      std::ofstream ini(run / "options" / "service.ini", std::ios::binary | std::ios::trunc);
      ini << "[service]\nServiceBaseUrl=" << base << "\n";
    }
    fs::resize_file(run / "options" / "service.ini", std::uintmax_t(1) << 30);
    const CopyChild settings = RunCli(run, {"preset"});
    text::WriteFileAtomically((run / "options" / "service.ini").string(), "[service]\nServiceBaseUrl=" + base + "\n");
    {
      std::ofstream(run / "big-list.txt") << "x||1||1.00||http://shop.invalid/1\r\n";
    }
    fs::resize_file(run / "big-list.txt", std::uintmax_t(259) << 20);
    const CopyChild list = RunCli(run, {"copy", "--list", (run / "big-list.txt").string()});
    for (const auto& [name, child] : {std::pair{"page_512MB", page}, std::pair{"service_ini_1GB", settings},
                                      std::pair{"list_259MB", list}}) {
      state.counters[std::string(name) + "_MB"] = child.peakMb;
      state.counters[std::string(name) + "_to_bound"] = child.peakMb / kBoundMb;
      std::printf("varnel-cli with a %s: exit %d, %.1f s, peak RSS %.1f MB / bound %.0f MB: %.3f: %s\n", name,
                  child.status, child.seconds, child.peakMb, kBoundMb, child.peakMb / kBoundMb,
                  child.peakMb < kBoundMb ? "within the bound" : "OVER the bound");
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CliRssHostileInputs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
