// Peak resident memory of writing a package from a run's journal row by row,
// against writing the same rows held in memory as one text (the link
// treatment and WritePackageFile over the whole text). Each side runs in a
// child process of its own (this program started again), so that its peak is
// its own; the figure is getrusage's ru_maxrss of that child.
//
// Two sets: 100 rows of 2 MB and 1000 rows of 200 KB, Taobao layout (GBK),
// links removed (qcl 2) so that the treatment runs. Both sides must give the
// same bytes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/copy/Description.h"
#include "core/copy/PackageAssembly.h"
#include "core/copy/PackageFile.h"
#include "core/copy/RunJournal.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

constexpr settings::PackageType kType = settings::PackageType::TaobaoAssistant;

settings::CopyOptions LinkOptions() {
  settings::CopyOptions options;
  options.qcl = settings::LinkTreatment::RemoveTags;
  options.type = kType;
  return options;
}

// The package row of item `i` with a description of about `bytes` bytes, as a
// worker builds it: Chinese text, local pictures and a link now and then.
std::string RowAt(int i, size_t bytes) {
  const std::string id = std::to_string(600000 + i);
  std::string description = "<p>";
  const std::string chunk = "<p>纯棉连衣裙 夏季新款，宽松显瘦 " + id +
                            "</p><IMG src=\"\"file:///tmp/pkg/连衣裙/0123456789abcdef.jpg\"\">"
                            "<a href=\"\"http://shop/" +
                            id + "\"\">店铺</a>";
  while (description.size() < bytes) description += chunk;
  copy::OfferRecord r;
  r.subject = "纯棉连衣裙 " + id;
  r.retailPrice = "99.9";
  r.amount = "100";
  r.description = std::move(description);
  r.mainImagesText = "0123456789abcdef0123456789abcdef:1:0:|;";
  r.skuPropsText = ";";
  r.offerId = id;
  r.productUnitWeight = "0.5";
  return copy::BuildPackageRow(r, kType);
}

// --- the two children ---

int AssembleFromJournal(const std::string& journal, const std::string& out) {
  copy::PackageAssembly assembly;
  std::string error;
  if (!assembly.Prepare(journal, LinkOptions(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const text::WriteResult written = assembly.Write(out);
  if (!written) std::fprintf(stderr, "%s\n", written.error.c_str());
  return written ? 0 : 1;
}

// As a run held its rows until now: one growing text, treated whole, then
// copied out and written whole.
int WriteFromMemory(int rows, size_t bytes, const std::string& out) {
  std::string packageRows;
  for (int i = 0; i < rows; ++i) packageRows += RowAt(i, bytes);
  packageRows = copy::TreatLinks(packageRows, LinkOptions(), [](const std::string&) {});
  const std::string copyOfRows = packageRows;
  const text::WriteResult written = copy::WritePackageFile(kType, out, copyOfRows);
  if (!written) std::fprintf(stderr, "%s\n", written.error.c_str());
  return written ? 0 : 1;
}

// --- the parent ---

struct ChildRun {
  int status = -1;
  double peakMb = 0;
  double seconds = 0;
};

ChildRun RunChild(const std::vector<std::string>& args) {
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    static const std::string self = "/proc/self/exe";
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

bool SameFiles(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0)
      return false;
  }
  return !fa && !fb;
}

void BM_AssemblyPeakMemory(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const size_t bytes = static_cast<size_t>(state.range(1)) * 1024;
  const fs::path dir = fs::temp_directory_path() / ("varnel-bench-journal-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string journal = copy::JournalPath((dir / "pkg.csv").string());
  {
    copy::RunJournal writer;
    writer.Start(journal, copy::MakeJournalHead(LinkOptions(), (dir / "pkg").string()));
    for (int i = 0; i < rows; ++i) writer.Append({"item", "1", "http://shop/", std::to_string(i)}, RowAt(i, bytes));
    writer.Close();
  }
  const std::string fromJournal = (dir / "journal.csv").string();
  const std::string fromMemory = (dir / "memory.csv").string();
  for (auto _ : state) {
    const ChildRun idle = RunChild({"--child", "idle"});
    const ChildRun streamed = RunChild({"--child", "assemble", journal, fromJournal});
    const ChildRun held = RunChild({"--child", "memory", std::to_string(rows), std::to_string(bytes), fromMemory});
    const bool same = streamed.status == 0 && held.status == 0 && SameFiles(fromJournal, fromMemory);
    state.counters["idle_MB"] = idle.peakMb;
    state.counters["journal_MB"] = streamed.peakMb;
    state.counters["in_memory_MB"] = held.peakMb;
    state.counters["ratio"] = streamed.peakMb / held.peakMb;
    state.counters["same_bytes"] = same ? 1 : 0;
    std::printf(
        "package of %d rows of %zu KB (%.0f MB): from the journal peak RSS %.1f MB in %.1f s, from memory %.1f MB "
        "in %.1f s, ratio %.3f; idle child %.1f MB; same bytes: %s\n",
        rows, bytes / 1024, static_cast<double>(fs::file_size(fromJournal)) / (1024.0 * 1024.0), streamed.peakMb,
        streamed.seconds, held.peakMb, held.seconds, streamed.peakMb / held.peakMb, idle.peakMb, same ? "yes" : "NO");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_AssemblyPeakMemory)
    ->Args({100, 2048})
    ->Args({1000, 200})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--child") {
    const std::string mode = argv[2];
    if (mode == "idle") return 0;
    if (mode == "assemble" && argc == 5) return AssembleFromJournal(argv[3], argv[4]);
    if (mode == "memory" && argc == 6)
      return WriteFromMemory(std::atoi(argv[3]), static_cast<size_t>(std::atoll(argv[4])), argv[5]);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
