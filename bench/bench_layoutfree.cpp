// The layout-free reading of today's script-drawn listing pages: a 400 KB
// keyword page of 60 offers (embedded data with tag lists and nested objects,
// cards behind click-tracking links with prices split across comment nodes),
// and a page of links to item pages. Goal: every page under 20 ms, as for the
// four layouts. Each figure is also given as a ratio against one pass of the
// page through a plain case-insensitive byte search, measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/listing/LayoutFreeMatcher.h"
#include "core/text/TextRoutines.h"

namespace {

using varnel::listing::MatchLayoutFree;

// Sixty offers go into both the embedded data and the cards of the keyword page, so a complete
// reading of that page should come to about sixty rows.
constexpr int kOffers = 60;
// The same host is passed to every MatchLayoutFree call here, both in the benchmark and in the
// summary.
const char kHost[] = "detail.1688.com";

// Ids are spread out rather than consecutive: for example, Id(2) is 718152613503 + 2 * 7919 =
// 718152629341.
std::string Id(int i) { return std::to_string(718152613503LL + i * 7919); }
std::string Title(int i) { return "双Type-c头PD数据传输公对公适用华为小米三星笔记本快充数据线 " + std::to_string(i); }

// Each offer object repeats its id in five places and nests twelve tag objects. Its click link
// carries 1200 filler characters, so the embedded data is large and deeply nested.
std::string OfferObject(int i) {
  std::string tags;
  for (int t = 0; t < 12; ++t)
    tags += std::string(t ? "," : "") + "{\"offerId\":" + Id(i) + ",\"tagName\":\"天猫趋势\",\"tagType1\":\"商品力\"}";
  return "{\"attr\":{\"aliTalk\":{\"infoId\":\"" + Id(i) +
         "\",\"loginId\":\"荣亮达电子\"},\"company\":{\"city\":"
         "\"汕头市潮南区\",\"name\":\"深圳市荣亮达科技有限公司\"},\"id\":\"" +
         Id(i) +
         "\",\"information\":{\"rePurchaseRate\":"
         "\"0.0769\",\"sendCity\":\"汕头\"}},\"clickurl\":\"https://dj.1688.com/ci_bb?a=1309083318&e=" +
         std::string(1200, 'g') + "\",\"discountPrice\":{\"id\":\"" + Id(i) + "\",\"price\":1.74},\"offerTags\":[" +
         tags + "],\"offerid\":\"" + Id(i) + "\",\"price\":0.0,\"title\":\"<font color=red>数据</font>" + Title(i) +
         "\",\"zhurong\":{\"10001\":{\"title\":\"" + Title(i) + "\",\"type\":\"title\"}}}";
}

// The price in each card is split by comment nodes into "1" and ".74". A reader has to join the
// text around the comments to get 1.74.
std::string Card(int i) {
  return "<div class=\"smart_ui_offer offer_item\"><a href=\"https://dj.1688.com/ci_bb?a=1309083318&amp;e=" +
         std::string(1500, 'e') +
         "\" target=\"_blank\"><div class=\"mainPic\"><img src=\"https://cbu01.alicdn.com/"
         "img/a.jpg\"></div><div class=\"content\"><div class=\"title_txt\"><span class=\"subject\" title=\"数据" +
         Title(i) + "\">数据" + Title(i) +
         "</span></div><div class=\"price_line\"><div class=\"price\"><span "
         "class=\"price_tag\">¥</span><span class=\"price_num\"><!-- react-text: 238 -->1<!-- /react-text -->"
         "<!-- react-text: 239 -->.74<!-- /react-text --></span></div></div></div></a></div>\n";
}

// The embedded data list comes first, then a second script, then the cards. Footer links follow
// until the page reaches 400 KB.
std::string KeywordPage() {
  std::string data, cards;
  for (int i = 0; i < kOffers; ++i) {
    data += std::string(i ? "," : "") + OfferObject(i);
    cards += Card(i);
  }
  std::string page = "<html><head><meta charset=\"utf-8\"><title>数据线</title></head><body>\n";
  page += "<script type=\"text/javascript\">var pageConfig = {\"keywords\":\"数据线\",\"listOffer\":[" + data +
          "]};</script>\n";
  // This script contains quote, brace and slash characters that are not part of the pageConfig
  // data.
  page += "<script>!function(e){var t=/\"{[/]/g;return e.replace(t,'}')}(window);</script>\n";
  page += cards;
  // The check runs before each append, so the page ends just over 400 KB, plus its closing tags.
  while (page.size() < 400 * 1024)
    page += "<div class=\"footer-link\"><a href=\"https://www.1688.com/\">阿里巴巴</a></div>\n";
  return page + "</body></html>";
}

// Each link is padded with 3000 spaces. The number of links therefore depends on how many of these
// roughly 3 KB entries fit under 400 KB.
std::string LinkPage() {
  std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (int i = 0; page.size() < 400 * 1024; ++i) {
    page += "<a class=\"item\" href=\"https://detail.1688.com/offer/" + Id(i) +
            ".html?spm=a26352\"><img src=\"x.jpg\">"
            "<div class=\"offer-title\">" +
            Title(i) +
            "</div><div class=\"offer-price\"><span>¥</span><span>34</span>"
            "</div>" +
            std::string(3000, ' ') + "</a>\n";
  }
  return page + "</body></html>";
}

struct NamedPage {
  const char* name;
  std::string page;
};

// The function-local static is built once, on first use. BM_Reference calls it before its timed
// loop, so building the pages is never measured.
const std::vector<NamedPage>& AllPages() {
  static const std::vector<NamedPage> pages = {{"keyword page", KeywordPage()}, {"item links", LinkPage()}};
  return pages;
}

// AsciiLower copies and lowercases the whole page. The marker does not occur, so find scans to the
// end and returns npos.
size_t Reference(const std::string& page) { return varnel::text::AsciiLower(page).find("no such marker in the page"); }

// The reference always uses the keyword page. The summary's ratio for the link page is also taken
// against this page.
void BM_Reference(benchmark::State& state) {
  const std::string& page = AllPages()[0].page;
  for (auto _ : state) benchmark::DoNotOptimize(Reference(page));
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

void BM_LayoutFree(benchmark::State& state) {
  const NamedPage& page = AllPages()[static_cast<size_t>(state.range(0))];
  state.SetLabel(page.name);
  size_t rows = 0;
  // Only the row count from the last iteration is kept for the counter.
  for (auto _ : state) rows = MatchLayoutFree(page.page, kHost).size();
  state.counters["rows"] = static_cast<double>(rows);
}
// DenseRange(0, 1) runs index 0 and index 1, one for each entry of AllPages.
BENCHMARK(BM_LayoutFree)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

template <typename F>
double MedianMs(F&& f, int runs = 15) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // With an odd count this is the true median: with 15 runs, index 7. With an even count it is the
  // upper middle value. The runs argument must be at least 1.
  return times[times.size() / 2];
}

void PrintSummary() {
  const double reference = MedianMs([] { benchmark::DoNotOptimize(Reference(AllPages()[0].page)); });
  std::printf("\nlayout-free reading (median of 15, goal < 20 ms per page)\n");
  std::printf("reference (one case-insensitive scan of %zu KB): %.3f ms\n", AllPages()[0].page.size() / 1024,
              reference);
  bool allWithinGoal = true;
  for (const NamedPage& page : AllPages()) {
    size_t rows = 0;
    const double ms = MedianMs([&] { rows = MatchLayoutFree(page.page, kHost).size(); });
    // The goal is strict, so a page taking exactly 20 ms counts as over.
    allWithinGoal = allWithinGoal && ms < 20;
    std::printf("%-14s %4zu KB %5zu rows  %7.3f ms  %6.1fx reference  %s\n", page.name, page.page.size() / 1024, rows,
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
  // The summary runs after the framework has shut down, with timings of its own, so it prints even
  // when a filter selects no benchmark.
  PrintSummary();
  return 0;
}
