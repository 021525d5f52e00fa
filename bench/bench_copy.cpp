// A copy run against market-sim with 50 ms per response, through the open API
// and from the item pages: items per second against the model limit of five
// workers, CPU time per item outside waiting; the peak resident memory of a
// varnel-cli copy of 1000 offers; the reading of a real item page.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingCopyView.h"
#include "SimProcess.h"
#include "core/preset/CredentialPool.h"
#include "core/copy/CopyRun.h"
#include "core/copy/ItemPage.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

constexpr int kGallery = 4;
constexpr int kDescription = 3;
constexpr double kLatency = 0.05;

// A data set of `count` offers, each with its gallery and description pictures.
void WriteDataSet(const fs::path& dir, int count) {
  fs::create_directories(dir / "details");
  std::ofstream ini(dir / "market.ini");
  ini << "[credential]\nappkey = 7654321\nappsecret = a1b2c3d4e5\n\n";
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(600000 + i);
    ini << "[offer " << id << "]\nsubject = 测试宝贝 " << id << "\nprice = 1\nretail = 2\namount = 3\nweight = 0.1\n";
    for (int g = 0; g < kGallery; ++g) ini << "image = {base}/img/g" << id << "-" << g << ".jpg\n";
    ini << "details = " << id << ".html\n\n";
    std::ofstream details(dir / "details" / (id + ".html"));
    details << "<p>";
    for (int d = 0; d < kDescription; ++d) details << "<IMG src=\"{base}/img/d" << id << "-" << d << ".png\">";
    details << "</p>\n";
  }
}

std::vector<ports::ItemRow> Rows(int count) {
  std::vector<ports::ItemRow> rows;
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(600000 + i);
    rows.push_back({"item " + id, "1", "http://shop.invalid/" + id, id});
  }
  return rows;
}

using varnel::bench::SimProcess;

// The options of the measured run: every picture downloaded, the Taobao layout.
settings::CopyOptions BenchOptions() {
  settings::CopyOptions options;
  options.download = true;
  options.fall = settings::FallPolicy::RetryThenDelete;
  options.qcl = settings::LinkTreatment::Leave;
  options.type = settings::PackageType::TaobaoAssistant;
  return options;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
// User and system CPU time of this process so far.
std::pair<double, double> CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The measured run, repeated: a single copy run on a shared VM swings by a
// third from one run to the next, the median of several does not.
constexpr int kCopyRuns = 5;

// Copy runs of 200 offers read from `source`: through the open API (the
// offer, then ceil(p / c) rounds of pictures) or from the item pages (the
// page, its description script, then the pictures).
void MeasureCopyRuns(benchmark::State& state, settings::OfferSource source) {
  const int offers = 200;
  const bool pages = source == settings::OfferSource::Page;
  const fs::path dir = fs::temp_directory_path() / ("varnel-bench-copy-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteDataSet(dir / "data", offers);
  SimProcess sim(dir / "data", static_cast<int>(kLatency * 1000));
  preset::CredentialPool pool;
  pool.Append({"7654321", "a1b2c3d4e5"});
  settings::ServiceSettings service;
  service.openApiGatewayHost = "127.0.0.1:" + std::to_string(sim.Port());
  service.marketDetailHost = "today.localhost:" + std::to_string(sim.Port());
  // Each worker fetches an item's pictures at once, PictureConnections at a
  // time, after one request for the offer or two for its page.
  const int c = settings::ServiceSettings{}.pictureConnections;
  const int rounds = (kDescription + kGallery + c - 1) / c;
  const double model = 5.0 / (((pages ? 2 : 1) + rounds) * kLatency);
  for (auto _ : state) {
    std::vector<double> ratios, cpuMs, userMs;
    int copiedLeast = offers;
    for (int runIndex = 1; runIndex <= kCopyRuns; ++runIndex) {
      // Every run writes a package and picture folder of its own, so that
      // none finds the files of the one before. They are all removed at the
      // end: just after a run's 1400 files are removed, the file system
      // takes longer to make new ones, and the next run would pay for that.
      const std::string name = "pkg" + std::to_string(runIndex);
      fakes::RecordingCopyView view;
      copy::SettingsSnapshot live(BenchOptions(), (dir / (name + ".csv")).string());
      copy::CopyRunInputs inputs;
      inputs.rows = Rows(offers);
      inputs.pictureFolder = (dir / name).string();
      inputs.type = BenchOptions().type;
      inputs.service = service;
      inputs.source = source;
      copy::CopyRun run(view, live, pool);
      const auto cpu0 = CpuSeconds();
      const auto t0 = std::chrono::steady_clock::now();
      run.StartCopyRun(std::move(inputs));
      run.WaitForWorkers();
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const auto cpu1 = CpuSeconds();
      for (const std::string& message : view.messages) std::cerr << message << "\n";
      const int copied = view.completion ? view.completion->copiedCount : 0;
      const double user = cpu1.first - cpu0.first;
      const double cpu = user + cpu1.second - cpu0.second;
      const double itemsPerSecond = copied / wall;
      copiedLeast = std::min(copiedLeast, copied);
      ratios.push_back(itemsPerSecond / model);
      cpuMs.push_back(1000.0 * cpu / offers);
      userMs.push_back(1000.0 * user / offers);
      std::printf(
          "%scopy run %d: %d of %d offers in %.2f s: %.2f items/s, ratio %.3f; CPU %.3f ms per item, user %.3f ms\n",
          pages ? "item-page " : "", runIndex, copied, offers, wall, itemsPerSecond, itemsPerSecond / model,
          cpuMs.back(), userMs.back());
    }
    state.counters["copied_least"] = copiedLeast;
    state.counters["ratio_to_model"] = Median(ratios);
    state.counters["cpu_ms_per_item"] = Median(cpuMs);
    state.counters["user_cpu_ms_per_item"] = Median(userMs);
    std::printf(
        "%scopy run, median of %d: ratio to the model limit %.2f items/s %.3f (%s); "
        "CPU %.3f ms per item (goal < 1 ms, goal 0.5 ms), of which user %.3f ms\n",
        pages ? "item-page " : "", kCopyRuns, model, Median(ratios), pages ? "at least 0.6, goal 0.8" : "goal >= 0.8",
        Median(cpuMs), Median(userMs));
  }
  fs::remove_all(dir);
}
void BM_CopyRun200(benchmark::State& state) { MeasureCopyRuns(state, settings::OfferSource::Api); }
BENCHMARK(BM_CopyRun200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CopyRunFromPages200(benchmark::State& state) { MeasureCopyRuns(state, settings::OfferSource::Page); }
BENCHMARK(BM_CopyRunFromPages200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Reading the offer out of the real item page of 660 KB kept in
// ../shared/real-pages (goal: under 5 ms); skipped when it is not there.
void BM_ReadRealItemPage(benchmark::State& state) {
  const fs::path page = fs::path(VARNEL_SIM_DATA_DIR).parent_path().parent_path().parent_path().parent_path() /
                        "shared" / "real-pages" / "item-775610063728.html";
  std::string text;
  if (!text::ReadWholeFile(page.string(), text)) {
    state.SkipWithError(("no real page at " + page.string()).c_str());
    return;
  }
  // The thread's CPU time beside the wall time: on a busy machine the wall
  // time holds the waits for a core.
  auto threadMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  std::vector<double> ms, cpuMs;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadMs();
    copy::ItemPageOffer offer = copy::ReadItemPage(text, "775610063728");
    cpuMs.push_back(threadMs() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(offer);
  }
  state.counters["median_ms"] = Median(ms);
  state.counters["median_cpu_ms"] = Median(cpuMs);
  std::printf("real item page of %zu bytes read in %.3f ms, CPU %.3f ms (medians of %zu; goal < 5 ms)\n", text.size(),
              Median(ms), Median(cpuMs), ms.size());
}
BENCHMARK(BM_ReadRealItemPage)->Iterations(50)->Unit(benchmark::kMillisecond);

// Peak resident memory of `varnel-cli copy` over 1000 offers (no latency).
void BM_CliPeakMemory1000(benchmark::State& state) {
  const int offers = 1000;
  const fs::path dir = fs::temp_directory_path() / ("varnel-bench-cli-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteDataSet(dir / "data", offers);
  SimProcess sim(dir / "data", 0);
  fs::create_directories(dir / "run" / "options");
  const std::string base = "http://127.0.0.1:" + std::to_string(sim.Port());
  text::WriteFileAtomically((dir / "run" / "options" / "service.ini").string(),
                            "[service]\nServiceBaseUrl=" + base + "\nOpenApiGatewayHost=127.0.0.1:" +
                                std::to_string(sim.Port()) + "\nCredentialShift=3\n");
  text::WriteFileAtomically((dir / "run" / "options" / "options.ini").string(),
                            text::Utf8ToGbk("[DL_PIC]\r\ndownload=真\r\nfall=3\r\nqcl=1\r\n[SAVE]\r\ntype=5\r\n"));
  itemlist::WriteListFile((dir / "run" / "items.txt").string(), Rows(offers));
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      const std::string program = std::string(VARNEL_BIN_DIR) + "/varnel-cli";
      const std::string runDir = (dir / "run").string();
      const std::string out = (dir / "run" / "pkg.csv").string();
      execl(program.c_str(), program.c_str(), "--run-dir", runDir.c_str(), "copy", "--out", out.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double peakMb = usage.ru_maxrss / 1024.0;
    state.counters["exit_status"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    state.counters["peak_rss_MB"] = peakMb;
    std::printf("varnel-cli copy of %d offers: exit %d, peak RSS %.1f MB (goal < 64 MB)\n", offers,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, peakMb);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_CliPeakMemory1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
