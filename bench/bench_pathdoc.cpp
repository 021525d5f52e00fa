// Loading an open-API offer answer and reading ten fields by path: ours
// (PathDocument::LoadText) against pugixml's copying load_buffer with the same
// reads, measured in the same run. Prints the throughput ratio ours/pugixml
// (goal: at least 0.75) and the time ratio of a 2 MB answer to a 200 KB one
// (about 10 when the cost is linear; goal: at most 12).
//
// The repetitions of both are run in random order, one of ours next to one
// of pugixml's, so that other work on a shared machine weighs on both alike;
// the fastest repetition of each counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/pathdoc/PathDocument.h"

namespace {

const char* const kPaths[10] = {
    "rsp/Responses/Response/Result/result/toReturn/offerId",
    "rsp/Responses/Response/Result/result/toReturn/subject",
    "rsp/Responses/Response/Result/result/toReturn/details",
    "rsp/Responses/Response/Result/result/toReturn/unit",
    "rsp/Responses/Response/Result/result/toReturn/priceRanges/priceRange/price",
    "rsp/Responses/Response/Result/result/toReturn/skuArray/price",
    "rsp/Responses/Response/Result/result/toReturn/skuArray/specAttrs",
    "rsp/Responses/Response/Result/result/toReturn/imageList/image/originalImageURI",
    "rsp/Responses/Response/Result/result/toReturn/productFeatureList/productFeature/value",
    "rsp/Responses/Response/Result/success",
};

// An answer shaped like the open API's offer.get: a description of escaped
// HTML, and groups (price ranges, SKUs, pictures, features) that grow with it.
std::string MakeOfferOf(size_t units) {
  std::string details;
  for (size_t i = 0; i < units; ++i) {
    details +=
        "&lt;p style=&quot;margin:0;text-align:center&quot;&gt;&lt;span style=&quot;font-size:14px;"
        "color:#333333&quot;&gt;纯棉舒适面料，透气吸汗，做工精细 " +
        std::to_string(i) +
        "&lt;/span&gt;&lt;/p&gt;\n&lt;p&gt;&lt;img src=&quot;http://cbu01.alicdn.com/img/ibank/"
        "2015/" +
        std::to_string(100000 + i) + "/detail_" + std::to_string(i) +
        ".jpg&quot; alt=&quot;&quot; width=&quot;750&quot; height=&quot;1000&quot;&gt;&lt;/p&gt;\n"
        "&lt;table border=&quot;1&quot;&gt;&lt;tr&gt;&lt;td&gt;尺码&lt;/td&gt;&lt;td&gt;M&lt;/td&gt;"
        "&lt;td&gt;L&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;\n";
  }
  std::string sku;
  for (size_t i = 0; i < units * 2; ++i) {
    sku += "<skuArray><skuId>" + std::to_string(3200000000ULL + i) + "</skuId><price>" + std::to_string(10 + i % 50) +
           ".50</price><canBookCount>" + std::to_string(100 + i) +
           "</canBookCount><specAttrs>颜色:红色&gt;尺码:" + std::to_string(i % 6 + 36) +
           "</specAttrs><retailPrice>29.00</retailPrice></skuArray>\n";
  }
  std::string images;
  for (size_t i = 0; i < units; ++i) {
    images += "<image><originalImageURI>img/ibank/2015/" + std::to_string(200000 + i) +
              "_main.jpg</originalImageURI><size310x310URL>img/ibank/2015/" + std::to_string(200000 + i) +
              ".310x310.jpg</size310x310URL></image>\n";
  }
  std::string features;
  for (size_t i = 0; i < units; ++i) {
    features += "<productFeature><fid>" + std::to_string(1000 + i) + "</fid><name>品牌</name><value>自有品牌" +
                std::to_string(i) + "</value></productFeature>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<rsp><Responses><Response><Result><success>true</success><total>1</total>"
         "<result><toReturn>\n<offerId>520123456789</offerId>\n"
         "<subject>2015新款夏季纯棉短袖T恤男士圆领宽松半袖</subject>\n<unit>件</unit>\n"
         "<priceRanges><priceRange><begin>2</begin><price>18.5</price></priceRange>"
         "<priceRange><begin>50</begin><price>16.0</price></priceRange></priceRanges>\n"
         "<details>" +
         details + "</details>\n" + sku + "<imageList>\n" + images + "</imageList>\n<productFeatureList>\n" + features +
         "</productFeatureList>\n</toReturn></result></Result></Response></Responses></rsp>\n";
}

std::string MakeOffer(size_t targetBytes) {
  const size_t one = MakeOfferOf(1).size(), perUnit = MakeOfferOf(2).size() - one;
  return MakeOfferOf(targetBytes > one ? (targetBytes - one) / perUnit + 1 : 1);
}

const std::string& Offer(size_t bytes) {
  static std::map<size_t, std::string> cache;
  auto& s = cache[bytes];
  if (s.empty()) s = MakeOffer(bytes);
  return s;
}

void BM_PathDocument(benchmark::State& state) {
  const std::string& data = Offer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    varnel::pathdoc::PathDocument doc;
    if (!doc.LoadText(data, true, true)) state.SkipWithError("load failed");
    size_t total = 0;
    for (const char* path : kPaths) total += doc.GetText(path).size();
    if (total == 0) state.SkipWithError("nothing read");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Pugixml(benchmark::State& state) {
  const std::string& data = Offer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data.data(), data.size())) state.SkipWithError("load failed");
    size_t total = 0;
    for (const char* path : kPaths)
      total += std::char_traits<char>::length(doc.first_element_by_path(path).child_value());
    if (total == 0) state.SkipWithError("nothing read");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

constexpr int64_t kSmall = 200 * 1024;
constexpr int64_t kLarge = 2 * 1024 * 1024;

BENCHMARK(BM_PathDocument)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_Pugixml)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->Repetitions(10);

// Keeps the best CPU time per iteration of every benchmark, for the ratios printed at
// the end (CPU time, because the wall clock of a shared machine is noisy).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // The fastest repetition: the one least disturbed by other work.
        const std::string name = run.run_name.function_name + "/" + run.run_name.args;
        const double t = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        auto [it, fresh] = seconds.emplace(name, t);
        if (!fresh && t < it->second) it->second = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Interleaved unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool interleaving = false;
  for (char* arg : args)
    interleaving = interleaving || std::string(arg).starts_with("--benchmark_enable_random_interleaving");
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!interleaving) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.seconds;
  const std::string small = "/" + std::to_string(kSmall), large = "/" + std::to_string(kLarge);
  const double ours = t["BM_PathDocument" + small], pugi = t["BM_Pugixml" + small];
  const double oursLarge = t["BM_PathDocument" + large];
  std::printf("offer answer %zu bytes (200 KB case), %zu bytes (2 MB case)\n", Offer(kSmall).size(),
              Offer(kLarge).size());
  if (ours > 0 && pugi > 0)
    std::printf("throughput ratio ours/pugixml (200 KB, CPU time): %.2f (goal >= 0.75)\n", pugi / ours);
  if (ours > 0 && oursLarge > 0)
    std::printf("time ratio 2 MB / 200 KB (ours, CPU time): %.2f (goal <= 12, linear ~ 10)\n", oursLarge / ours);
  benchmark::Shutdown();
  return 0;
}
