// Matching of 200 KB listing pages: one page in each layout, and pages that no
// pattern set matches. Goal: every page under 20 ms. Each figure is also given
// as a ratio against one pass of the page through a plain byte search,
// measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/listing/ListingMatcher.h"
#include "core/text/TextRoutines.h"

namespace {

using varnel::listing::ListingMatcher;

// The pages grow until they reach this size. Each one ends up slightly larger, by at most one item
// and the closing tags.
constexpr size_t kPageSize = 200 * 1024;

// Items are appended while the page is below kPageSize. The item function must return non-empty
// text, or the loop never ends.
std::string Fill(const std::function<std::string(int)>& item) {
  std::string page = "<HTML><HEAD><TITLE>店铺</TITLE></HEAD><BODY>\r\n";
  for (int i = 0; page.size() < kPageSize; ++i) page += item(i);
  return page + "</BODY></HTML>";
}

std::string Id(int i) { return std::to_string(500000 + i); }

struct NamedPage {
  const char* name;
  std::string page;
};

std::vector<NamedPage> Pages() {
  // The same attribute block goes into every item of every page, between the parts a pattern looks
  // for.
  const std::string filler = "<DIV class=attr-list><SPAN>颜色</SPAN><SPAN>尺码</SPAN></DIV>\r\n";
  std::vector<NamedPage> pages;
  // The first four pages each follow one layout and are labelled with its name. Each page repeats
  // one item shape with rising ids.
  pages.push_back({"普通", Fill([&](int i) {
                     return "<DIV class=title ><A title=\"女式风衣\" href=\"http://detail.1688.com/offer/" + Id(i) +
                            ".html\" target=_blank>女式风衣 " + Id(i) + "</A></DIV>\r\n<DIV class=attributes>" +
                            filler + "</DIV><DIV class=price><span>￥</span> <em>88.00</em></DIV>\r\n";
                   })});
  pages.push_back({"旺铺", Fill([&](int i) {
                     return "<LI class=title >\r\n<A href=\"http://detail.1688.com/offer/" + Id(i) +
                            ".html\" target=_blank>长裙 " + Id(i) + "</A></LI>\r\n<DIV class=attributes>" + filler +
                            "</DIV><span>￥</span> <em>35.00</em>\r\n";
                   })});
  pages.push_back({"店铺街", Fill([&](int i) {
                     return "<LI><a title=\"连衣裙 " + Id(i) +
                            "\"  href=\"http://item.taobao.com/item.htm?id=" + Id(i) +
                            "\" target=\"_blank\"><IMG src=\"x.jpg\"></a>" + filler +
                            "<strong>128.00 元</strong></LI>\r\n";
                   })});
  // Here the class attribute comes before href, and the id in the query is followed by further
  // parameters.
  pages.push_back({"新天猫", Fill([&](int i) {
                     return "<dd><a class=\"item-name\" data-spm=\"d" + Id(i) +
                            "\" href=\"http://detail.tmall.com/item.htm?id=" + Id(i) +
                            "&rn=abc\" target=\"_blank\">外套 " + Id(i) + "</a></dd>" + filler +
                            "<span>￥</span> <em>66.00</em>\r\n";
                   })});
  // This item shape shares no layout's markers, so every pattern set should give zero rows.
  pages.push_back({"none: plain", Fill([&](int i) {
                     return "<DIV class=offer-" + Id(i) + "><A href=\"http://example.com/" + Id(i) + "\">商品</A>" +
                            filler + "</DIV>\r\n";
                   })});
  // Every layout's opening without its closing part: what makes lazy patterns
  // backtrack across the whole page.
  pages.push_back({"none: openings only", Fill([&](int i) {
                     // Each item mixes the openings of several layouts, then the attribute filler,
                     // then further openings.
                     return "<DIV class=title ><A href=\"http://detail.1688.com/offer/" + Id(i) +
                            ".html\" target=_blank>x</A></DIV>" + filler +
                            "<a title=\"t\"  href=\"http://i.com/?id=" + Id(i) + "\" target=_blank>" +
                            "<a class=\"item-name\" q href=\"http://t.com/?id=" + Id(i) + "&x\" target=_self>n</a>\r\n";
                   })});
  return pages;
}

// The pages are built once, on first use, outside any timed loop.
const std::vector<NamedPage>& AllPages() {
  static const std::vector<NamedPage> pages = Pages();
  return pages;
}

// The reference: one case-insensitive pass over the page.
size_t Reference(const std::string& page) { return varnel::text::AsciiLower(page).find("no such marker in the page"); }

void BM_Reference(benchmark::State& state) {
  const std::string& page = AllPages()[0].page;
  for (auto _ : state) benchmark::DoNotOptimize(Reference(page));
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

// A page's time includes every pattern set tried on it, and the row count comes from the last
// call.
void BM_Match(benchmark::State& state) {
  const NamedPage& page = AllPages()[static_cast<size_t>(state.range(0))];
  state.SetLabel(page.name);
  size_t rows = 0;
  // Every page is matched with the same host argument through the one shared matcher.
  for (auto _ : state) rows = ListingMatcher::Shared().Match(page.page, "item.taobao.com").rows.size();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["KB"] = static_cast<double>(page.page.size()) / 1024;
}
// Indexes 0 to 5 cover the six pages built in Pages(), in the same order.
BENCHMARK(BM_Match)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Median wall time of `runs` calls, in milliseconds.
template <typename F>
double MedianMs(F&& f, int runs = 15) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // This is index 7 of 15 runs. With an even count it takes the upper middle value, and runs must
  // be at least 1.
  return times[times.size() / 2];
}

void PrintSummary() {
  // The reference is measured once, on the first page, and every page's ratio is divided by it.
  const double reference = MedianMs([] { benchmark::DoNotOptimize(Reference(AllPages()[0].page)); });
  std::printf("\nlisting page matching (median of 15, goal < 20 ms per page)\n");
  std::printf("reference (one case-insensitive scan of 200 KB): %.3f ms\n", reference);
  bool allWithinGoal = true;
  for (const NamedPage& page : AllPages()) {
    size_t rows = 0;
    const double ms =
        MedianMs([&] { rows = ListingMatcher::Shared().Match(page.page, "item.taobao.com").rows.size(); });
    // A time of exactly 20 ms fails the goal.
    allWithinGoal = allWithinGoal && ms < 20;
    std::printf("%-20s %4zu KB %5zu rows  %7.3f ms  %6.1fx reference  %s\n", page.name, page.page.size() / 1024, rows,
                ms, ms / reference, ms < 20 ? "ok" : "OVER GOAL");
  }
  std::printf("every page under 20 ms: %s\n", allWithinGoal ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The summary runs after shutdown, with timings of its own, so it prints even when a filter
  // selects no benchmark.
  PrintSummary();
  return 0;
}
