// `varnel-cli copy` side by side with bench_reference, a plain libcurl client
// doing the same network and file work (reference_client.c), run alternately
// on the same data set served by market-sim: 100 offers with small, 200 KB and
// 2 MB descriptions, at 0 and 50 ms latency. Prints, as medians of the pairs,
// CPU per item, items per second and peak resident memory as ratios of
// Varnel to the reference (VARNEL_BENCH_PAIRS sets the number of pairs, 5 by
// default). With VARNEL_BENCH_KEEP=DIR the data set, the run folder and the
// reference's address list stay in DIR/<kb>-<latency> for profiling one side
// by hand (start market-sim on the printed port with --data DIR/.../data).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "core/copy/OfferRequest.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;
using varnel::bench::SimProcess;

constexpr int kOffers = 100;
constexpr int kGallery = 4;
constexpr int kDescriptionPictures = 3;
const preset::ApiCredential kCredential{"7654321", "a1b2c3d4e5"};

// A paragraph as descriptions carry them: markup, quotes, commas, entities.
constexpr std::string_view kParagraph =
    "<p style=\"margin:0;padding:0\"><span style=\"font-size:14px;color:#333\">"
    "纯棉面料，舒适透气，做工精细&amp;nbsp;版型修身，百搭款式。"
    "Soft, breathable cotton &amp;ldquo;classic&amp;rdquo; fit.</span></p>\n";

// `count` offers whose descriptions hold their pictures and then paragraphs
// up to about `descriptionBytes`.
void WriteDataSet(const fs::path& dir, int count, size_t descriptionBytes) {
  fs::create_directories(dir / "details");
  std::ofstream ini(dir / "market.ini");
  ini << "[credential]\nappkey = " << kCredential.appKey << "\nappsecret = " << kCredential.appSecret << "\n\n";
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(700000 + i);
    ini << "[offer " << id << "]\nsubject = 测试宝贝 " << id << "\nprice = 1\nretail = 2\namount = 3\nweight = 0.1\n";
    for (int g = 0; g < kGallery; ++g) ini << "image = {base}/img/g" << id << "-" << g << ".jpg\n";
    ini << "details = " << id << ".html\n\n";
    std::string details = "<div>";
    for (int d = 0; d < kDescriptionPictures; ++d)
      details += "<IMG src=\"{base}/img/d" + id + "-" + std::to_string(d) + ".png\">";
    while (details.size() < descriptionBytes) details += kParagraph;
    details += "</div>\n";
    std::ofstream(dir / "details" / (id + ".html")) << details;
  }
}

std::vector<ports::ItemRow> Rows(int count) {
  std::vector<ports::ItemRow> rows;
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(700000 + i);
    rows.push_back({"item " + id, "1", "http://shop.invalid/" + id, id});
  }
  return rows;
}

struct Usage {
  int exitStatus = -1;
  double cpuSeconds = 0;
  double systemSeconds = 0;  // of cpuSeconds, in the kernel
  double wallSeconds = 0;
  double peakMb = 0;
};

// Runs `argv` to its end with standard output silenced and measures it.
Usage RunMeasured(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Usage u;
  u.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  u.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  u.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  u.systemSeconds = seconds(usage.ru_stime);
  u.peakMb = usage.ru_maxrss / 1024.0;
  return u;
}

// The files under `folder`: both sides must have saved every picture.
int FilesUnder(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) ++count;
  return count;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Pairs() {
  const char* text = std::getenv("VARNEL_BENCH_PAIRS");
  const int pairs = text ? std::atoi(text) : 5;
  return pairs > 0 ? pairs : 5;
}

// One side-by-side series: state.range(0) is the description size in KB,
// state.range(1) the latency in milliseconds.
void BM_CopyAgainstReference(benchmark::State& state) {
  const size_t descriptionBytes = static_cast<size_t>(state.range(0)) * 1024;
  const int latencyMs = static_cast<int>(state.range(1));
  const char* keep = std::getenv("VARNEL_BENCH_KEEP");
  const fs::path dir = keep ? fs::path(keep) / (std::to_string(state.range(0)) + "-" + std::to_string(latencyMs))
                            : fs::temp_directory_path() / ("varnel-bench-pairs-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteDataSet(dir / "data", kOffers, descriptionBytes);
  SimProcess sim(dir / "data", latencyMs);
  const std::string host = "127.0.0.1:" + std::to_string(sim.Port());

  const fs::path runDir = dir / "run";
  fs::create_directories(runDir / "options");
  text::WriteFileAtomically(
      (runDir / "options" / "service.ini").string(),
      "[service]\nServiceBaseUrl=http://" + host + "\nOpenApiGatewayHost=" + host + "\nCredentialShift=3\n");
  // Description pictures downloaded, a picture that fails kept, links left:
  // the work the reference does too, written as a Taobao package.
  text::WriteFileAtomically((runDir / "options" / "options.ini").string(),
                            text::Utf8ToGbk("[DL_PIC]\r\ndownload=真\r\nfall=1\r\nqcl=1\r\n[SAVE]\r\ntype=5\r\n"));
  {
    std::ofstream urls(dir / "urls.txt");
    for (const ports::ItemRow& row : Rows(kOffers)) urls << copy::BuildOfferUrl(row.offerId, kCredential, host) << "\n";
  }
  const std::string bin = VARNEL_BIN_DIR;
  // The whole list, to put back before a run by hand.
  if (keep) itemlist::WriteListFile((dir / "items.full.txt").string(), Rows(kOffers));

  for (auto _ : state) {
    std::vector<double> cpuRatio, rateRatio, rssRatio, ourCpuMs, refCpuMs;
    const int pairs = Pairs();
    for (int pair = 1; pair <= pairs; ++pair) {
      // A copy empties its list; each run starts from the whole list.
      itemlist::WriteListFile((runDir / "items.txt").string(), Rows(kOffers));
      const fs::path ourOut = dir / ("ours" + std::to_string(pair));
      const fs::path refOut = dir / ("ref" + std::to_string(pair));
      const Usage ours = RunMeasured(
          {bin + "/varnel-cli", "--run-dir", runDir.string(), "copy", "--fresh", "--out", (ourOut.string() + ".csv")});
      const Usage ref = RunMeasured({bin + "/bench_reference", (dir / "urls.txt").string(), refOut.string()});
      // The reference's folder also holds its package file.
      const int ourFiles = FilesUnder(ourOut), refFiles = FilesUnder(refOut) - 1;
      fs::remove_all(ourOut);
      fs::remove(ourOut.string() + ".csv");
      fs::remove_all(refOut);
      if (ours.exitStatus != 0 || ref.exitStatus != 0 || ourFiles != refFiles) {
        state.SkipWithError("a run failed");
        std::printf("pair %d: varnel-cli exit %d, %d pictures; bench_reference exit %d, %d pictures\n", pair,
                    ours.exitStatus, ourFiles, ref.exitStatus, refFiles);
        break;
      }
      ourCpuMs.push_back(1000 * ours.cpuSeconds / kOffers);
      refCpuMs.push_back(1000 * ref.cpuSeconds / kOffers);
      cpuRatio.push_back(ours.cpuSeconds / ref.cpuSeconds);
      rateRatio.push_back(ref.wallSeconds / ours.wallSeconds);
      rssRatio.push_back(ours.peakMb / ref.peakMb);
      std::printf(
          "%zu KB, %d ms, pair %d: varnel-cli %.2f s, CPU %.2f ms/item (system %.2f), %.1f MB | reference %.2f s, "
          "CPU %.2f ms/item (system %.2f), %.1f MB\n",
          descriptionBytes / 1024, latencyMs, pair, ours.wallSeconds, ourCpuMs.back(),
          1000 * ours.systemSeconds / kOffers, ours.peakMb, ref.wallSeconds, refCpuMs.back(),
          1000 * ref.systemSeconds / kOffers, ref.peakMb);
    }
    state.counters["cpu_ratio"] = Median(cpuRatio);
    state.counters["items_per_s_ratio"] = Median(rateRatio);
    state.counters["peak_rss_ratio"] = Median(rssRatio);
    std::printf(
        "%zu KB descriptions, %d ms latency, median of %zu pairs: CPU per item %.2f ms against %.2f ms, ratio "
        "%.2f; items/s ratio %.2f; peak RSS ratio %.2f\n",
        descriptionBytes / 1024, latencyMs, cpuRatio.size(), Median(ourCpuMs), Median(refCpuMs), Median(cpuRatio),
        Median(rateRatio), Median(rssRatio));
  }
  if (keep)
    std::printf("kept %s (market-sim --port %d --data %s/data)\n", dir.c_str(), sim.Port(), dir.c_str());
  else
    fs::remove_all(dir);
}
BENCHMARK(BM_CopyAgainstReference)
    ->ArgNames({"kb", "latency_ms"})
    ->ArgsProduct({{2, 200, 2048}, {0, 50}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
