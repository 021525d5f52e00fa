// The cost of saving pictures. Against an in-process market-sim that answers
// after 50 ms: 120 pictures of 64 KiB fetched by a PictureBatch of 8
// connections in lists of 8 (an item's pictures), against the same pictures
// one after another through HttpReadFile and WriteFileAtomically, measured in
// one run. Prints pictures/s, its ratio, the CPU time per picture of the
// fetching thread (getrusage; the simulator's threads are not counted) and,
// without a network, the CPU time of writing a file whole against streaming
// it into a StreamedFile.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "market-sim/MarketSim.h"
#include "core/net/HttpReadFile.h"
#include "core/net/PictureBatch.h"
#include "core/text/AtomicFile.h"
#include "core/text/StreamedFile.h"
#include "core/text/TextRoutines.h"

namespace {

constexpr int kPictures = 120;
constexpr int kPerItem = 8;
constexpr int kConnections = 8;
constexpr int kLatencyMs = 50;
constexpr int kBatchRuns = 5;
constexpr int kFiles = 300;
constexpr int kFileRounds = 9;

using Clock = std::chrono::steady_clock;

// CPU seconds (user + system) of the calling thread so far.
double ThreadCpu() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds
};

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& what) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("varnel-bench-" + what + "-XXXXXX")).string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

std::string PictureAddress(const marketsim::MarketSim& sim, int i) {
  return sim.BaseUrl() + "/fault/picture/late/bench" + std::to_string(i) + ".jpg?kb=64";
}

// One picture after another, as a worker saved them before.
bool TimeSequential(const marketsim::MarketSim& sim, const std::string& folder, Figures& figures) {
  const Clock::time_point start = Clock::now();
  const double cpu = ThreadCpu();
  for (int i = 0; i < kPictures; ++i) {
    const varnel::text::Bytes data = varnel::net::HttpReadFile(PictureAddress(sim, i));
    if (data.empty()) return false;
    const std::string path = folder + "/" + std::to_string(i) + "." + varnel::text::SniffImageType(data);
    if (!varnel::text::WriteFileAtomically(path, data, 0644, varnel::text::Durability::Replaceable)) return false;
  }
  figures.cpu = ThreadCpu() - cpu;
  figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
  return true;
}

// The same pictures, an item's list at a time, on one batch's kept connections.
bool TimeBatch(varnel::net::PictureBatch& batch, const marketsim::MarketSim& sim, const std::string& folder,
               Figures& figures) {
  const Clock::time_point start = Clock::now();
  const double cpu = ThreadCpu();
  for (int first = 0; first < kPictures; first += kPerItem) {
    std::vector<varnel::net::PictureJob> jobs;
    for (int i = first; i < std::min(kPictures, first + kPerItem); ++i)
      jobs.push_back({PictureAddress(sim, i), folder, std::to_string(i), true, false});
    for (const auto& result : batch.Fetch(jobs, varnel::net::PictureLimits{}))
      if (!result.Saved()) return false;
  }
  figures.cpu = ThreadCpu() - cpu;
  figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
  return true;
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_PictureBatchAgainstSequential(benchmark::State& state) {
  marketsim::SimOptions options;
  options.latencyMs = kLatencyMs;
  marketsim::MarketSim sim(options);
  if (!sim.Start()) {
    state.SkipWithError("market-sim did not start");
    return;
  }
  varnel::net::PictureBatch batch(kConnections);
  Figures sequential;
  std::vector<double> walls, cpus;
  for (auto _ : state) {
    // Every run writes new files into a folder of its own.
    ScratchFolder sequentialFolder("sequential");
    if (!TimeSequential(sim, sequentialFolder.Path(), sequential)) {
      state.SkipWithError("a sequential download failed");
      break;
    }
    for (int run = 0; run < kBatchRuns; ++run) {
      ScratchFolder folder("batch");
      Figures figures;
      if (!TimeBatch(batch, sim, folder.Path(), figures)) {
        state.SkipWithError("a batch download failed");
        break;
      }
      walls.push_back(figures.wall);
      cpus.push_back(figures.cpu);
    }
  }
  sim.Stop();
  if (walls.empty()) return;
  const double wall = MedianOf(walls), cpu = MedianOf(cpus);
  const double batchRate = kPictures / wall, sequentialRate = kPictures / sequential.wall;
  const double limit = kConnections * 1000.0 / kLatencyMs;
  state.counters["batch_per_s"] = batchRate;
  state.counters["sequential_per_s"] = sequentialRate;
  state.counters["batch_cpu_us"] = cpu / kPictures * 1e6;
  state.counters["sequential_cpu_us"] = sequential.cpu / kPictures * 1e6;
  std::printf(
      "%d pictures of 64 KiB at %d ms latency: batch of %d connections %.1f pictures/s (%.2f of the limit %.0f/s),"
      " sequential %.1f pictures/s; ratio %.1f\n",
      kPictures, kLatencyMs, kConnections, batchRate, batchRate / limit, limit, sequentialRate,
      batchRate / sequentialRate);
  std::printf(
      "CPU per picture (fetching thread, median of %d batch runs): batch %.0f us, sequential %.0f us; ratio %.2f\n",
      kBatchRuns, cpu / kPictures * 1e6, sequential.cpu / kPictures * 1e6, cpu / sequential.cpu);
}
BENCHMARK(BM_PictureBatchAgainstSequential)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Files alone: the whole-file writer against a file streamed in the pieces
// a transfer delivers (64 KiB, the batch's read buffer, and libcurl's
// default of 16 KiB). Rounds alternate between the ways, each into a fresh
// folder; medians.
void BM_StreamedFileAgainstWholeFile(benchmark::State& state) {
  const std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64 * 1024 - 4, 'p');
  const size_t pieces[] = {0, 64 * 1024, 16 * 1024};  // 0: written whole
  std::vector<double> cpu[3];
  for (auto _ : state) {
    for (int round = 0; round < kFileRounds; ++round) {
      for (size_t way = 0; way < 3; ++way) {
        ScratchFolder folder("files");
        const double start = ThreadCpu();
        for (int i = 0; i < kFiles; ++i) {
          const std::string name = std::to_string(i) + ".jpg";
          bool ok = true;
          if (pieces[way] == 0) {
            ok = static_cast<bool>(varnel::text::WriteFileAtomically(folder.Path() + "/" + name, bytes, 0644,
                                                                     varnel::text::Durability::Replaceable));
          } else {
            varnel::text::StreamedFile file;
            ok = file.Open(folder.Path());
            for (size_t at = 0; ok && at < bytes.size(); at += pieces[way])
              ok = file.Append(std::string_view(bytes).substr(at, pieces[way]));
            ok = ok && file.Commit(name);
          }
          if (!ok) {
            state.SkipWithError("a file could not be written");
            return;
          }
        }
        cpu[way].push_back((ThreadCpu() - start) / kFiles * 1e6);
      }
    }
  }
  const double whole = MedianOf(cpu[0]), streamed64 = MedianOf(cpu[1]), streamed16 = MedianOf(cpu[2]);
  state.counters["whole_us"] = whole;
  state.counters["streamed_us"] = streamed64;
  std::printf(
      "new files of 64 KiB, CPU each (median of %d rounds of %d): whole-file writer %.1f us; streamed file"
      " %.1f us in 64 KiB pieces (ratio %.2f), %.1f us in 16 KiB pieces (ratio %.2f)\n",
      kFileRounds, kFiles, whole, streamed64, streamed64 / whole, streamed16, streamed16 / whole);
}
BENCHMARK(BM_StreamedFileAgainstWholeFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
