// An item's pictures fetched at once through the worker's batch give the same
// log, package and picture files as fetching them one at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <regex>

#include "CopyTestSupport.h"
#include "SimSuite.h"
#include "core/copy/CopyRun.h"
#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The fixture relies on the suite's simulated server to serve the pictures named in the offer.
class ItemPicturesAtOnceTest : public support::SimSuite {
 protected:
  // What one run left behind, with the parts that depend on the clock (log
  // timestamps, gallery names) and on the worker made alike.
  struct Outcome {
    // The log lines with timestamps removed, worker numbers set to W, the finishing line made
    // alike and the temporary folder replaced by D.
    std::vector<std::string> log;
    std::string package;
    std::map<std::string, std::string> files;  // path under the picture folder -> bytes
    std::vector<std::string> gallery;          // name and bytes of each gallery file, sorted
    // The count the completion reported, or -1 when no completion arrived.
    int copied = 0;
  };

  // Runs one complete copy of a single item whose description mixes IMG src and td background
  // addresses, one of them listed twice, and whose gallery has three addresses. A Run call with
  // atOnce set and one without it should leave identical outcomes.
  Outcome Run(settings::FallPolicy fall, bool atOnce, bool taobaoOnly = false) {
    TempDir dir;
    FakeMarket market;
    const std::string host = s_sim->BaseUrl().substr(7);  // after "http://"
    const std::string pic = "http://" + host + "/img/";
    market.offers["1"] = {"图片 宝贝",
                          "<IMG src=\"https://" + host + "/img/w1.png_.webp\"><IMG src=\"" + pic +
                              "中文/图片.jpg\"><IMG src=\"" + pic + "empty.jpg\"><IMG src=\"" + pic +
                              "missing.jpg\"><IMG src=\"" + pic + "taobao/t.gif\"><IMG src=\"" + pic +
                              "a.bmp\"><IMG src=\"" + pic + "a.bmp\"><td background=\"" + pic +
                              "bg.gif\"><td background=\"" + pic + "gone.gif\">",
                          {pic + "g1.jpg", pic + "missing2.jpg", pic + "g2.png"},
                          ""};
    settings::ServiceSettings service;
    service.requestTimeLimit = 5;
    CopyServices services = DefaultCopyServices(service);
    services.fetchOffer = market.Services().fetchOffer;
    services.fetchOfferReply = nullptr;  // the offers come from memory
    // Zero picture connections makes the worker fetch pictures one at a time; the at-once run
    // keeps the default count from DefaultCopyServices.
    if (!atOnce) services.pictureConnections = 0;

    RecordingCopyView view;
    view.rows.push_back({"item 1", "1.00", "http://shop/1", "1"});
    settings::CopyOptions options;
    options.type = settings::PackageType::TaobaoAssistant;
    options.fall = fall;
    options.download = true;
    options.taobao_only = taobaoOnly;
    SettingsSnapshot live;
    const std::string outputPath = dir.Path() + "/out.csv";
    const std::string pictureFolder = dir.Path() + "/out";
    live.Set(options, outputPath);
    CopyRun run(view, live, PoolOf(1), services);
    // The log, package and folder are read only after WaitForWorkers returns, so every worker has
    // finished writing.
    EXPECT_TRUE(run.StartCopyRun(InputsOf(view.rows, pictureFolder, options.type)));
    run.WaitForWorkers();

    // Gallery files get 32 hex-digit names, which differ from run to run, so both the package and
    // the file names replace them with G.
    static const std::regex galleryName("[0-9a-f]{32}");
    static const std::regex worker("线程：\\d");
    // The finishing worker and its last row are whichever ended last.
    static const std::regex finishing("第：\\d+/1 个宝贝 下载完成！成功");
    Outcome outcome;
    for (const std::string& line : view.Log())
      outcome.log.push_back(
          text::ReplaceAll(std::regex_replace(std::regex_replace(WithoutTimestamp(line), worker, "线程：W"), finishing,
                                              "第：N/1 个宝贝 下载完成！成功"),
                           dir.Path(), "D"));
    text::ReadWholeFile(outputPath, outcome.package);
    outcome.package = text::ReplaceAll(std::regex_replace(outcome.package, galleryName, "G"), dir.Path(), "D");
    // The picture folder is walked recursively. A relative path that starts with G after the
    // replacement is counted as a gallery file.
    for (const auto& entry : fs::recursive_directory_iterator(pictureFolder)) {
      if (!entry.is_regular_file()) continue;
      std::string bytes;
      text::ReadWholeFile(entry.path().string(), bytes);
      std::string name = std::regex_replace(fs::relative(entry.path(), pictureFolder).string(), galleryName, "G");
      // Gallery files differ only in their generated names.
      if (name.rfind("G", 0) == 0)
        outcome.gallery.push_back(name + " " + bytes);
      else
        outcome.files[name] = bytes;
    }
    // Sorting removes the directory order, so two runs whose gallery files hold the same bytes
    // compare equal.
    std::sort(outcome.gallery.begin(), outcome.gallery.end());
    outcome.copied = view.completion ? view.completion->copiedCount : -1;
    return outcome;
  }
};

// Compares the two ways of fetching for every fall policy, both with and without Taobao-only
// pictures: six pairs of runs.
TEST_F(ItemPicturesAtOnceTest, SameLogPackageAndFilesForEveryFall) {
  const struct {
    const char* name;
    settings::FallPolicy fall;
  } falls[] = {{"keep", settings::FallPolicy::Keep},
               {"delete", settings::FallPolicy::Delete},
               {"retry, then delete", settings::FallPolicy::RetryThenDelete}};
  for (const auto& [name, fall] : falls) {
    for (bool taobaoOnly : {false, true}) {
      SCOPED_TRACE(std::string(name) + (taobaoOnly ? ", Taobao pictures only" : ", every picture"));
      const Outcome oneByOne = Run(fall, false, taobaoOnly);
      const Outcome atOnce = Run(fall, true, taobaoOnly);
      EXPECT_EQ(atOnce.log, oneByOne.log);
      EXPECT_EQ(atOnce.package, oneByOne.package);
      EXPECT_EQ(atOnce.files, oneByOne.files);
      EXPECT_EQ(atOnce.gallery, oneByOne.gallery);
      // Each combination keeps three gallery files and reports exactly one copied item.
      EXPECT_EQ(atOnce.gallery.size(), 3u);
      EXPECT_EQ(atOnce.copied, 1);
    }
  }
}

}  // namespace
}  // namespace varnel::copy
