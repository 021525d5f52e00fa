// Description pictures and main pictures against the in-memory marketplace.

#include <gtest/gtest.h>

#include <filesystem>

#include "CopyTestSupport.h"
#include "core/copy/Description.h"
#include "core/copy/MainPictures.h"
#include "core/copy/PackageFile.h"
#include "core/pathdoc/PathDocument.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace varnel::copy {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Each test builds its RunContext from these members, with an empty row list, worker 3 and item 4;
// those numbers reappear in the expected log lines as "线程：3" and "第:4/0".
class PictureTest : public ::testing::Test {
 protected:
  // Localises `details` (raw, as the API sends it) for an item with `subject`.
  OfferRecord Localise(const std::string& subject, const std::string& details) {
    // The options are copied into the live snapshot at every call, so a test that changes
    // `options` between calls, as the fall loop below does, gets the new policy on the next call.
    live.SetOptions(options);
    RunContext run(view, live, PoolOf(1), market.Services(), InputsOf({}, dir.Path()));
    WorkerContext worker(3);
    OfferRecord record;
    record.subject = subject;
    // The details pass through CleanDescriptionText first, so each source reaches the localiser
    // with its quotes doubled and "https" turned into "http". The expected descriptions below rely
    // on this.
    record.description = CleanDescriptionText(details);
    LocaliseDescriptionPictures(run, worker, record, 4);
    return record;
  }
  std::string FileOf(const std::string& folder, const std::string& address, const std::string& ext) {
    return dir.Path() + "/" + folder + "/" + text::Md5Text16(address) + "." + ext;
  }

  TempDir dir;
  settings::CopyOptions options;  // the live options of the next run
  SettingsSnapshot live;
  RecordingCopyView view;
  FakeMarket market;
};

TEST_F(PictureTest, HttpsWebpPictureIsSavedAndLinked) {
  options.fall = settings::FallPolicy::RetryThenDelete;
  market.pictures["http://pic/a.png"] = kPng;
  const OfferRecord r = Localise("连衣裙 2015", "<IMG src=\"https://pic/a.png_.webp\">");
  const std::string file = FileOf("连衣裙2015", "pic/a.png", "png");
  EXPECT_EQ(r.description, "<IMG src=\"\"file://" + file + "\"\">");
  std::string bytes;
  ASSERT_TRUE(text::ReadWholeFile(file, bytes));
  EXPECT_EQ(bytes, kPng);
  EXPECT_EQ(view.LinesWith("描述图片"), (std::vector<std::string>{" 线程：3  正在下载第:4/0 个宝贝 描述图片 1/1\r\n"}));
}

// The request carries the percent-encoded GBK form of the address. The file name is still hashed
// from the address as written in the description.
TEST_F(PictureTest, ChineseAddressIsFetchedPercentEncodedInGbk) {
  market.pictures["http://pic/%CD%BC%C6%AC/a.jpg"] = kJpeg;
  const OfferRecord r = Localise("s", "<IMG src=\"http://pic/图片/a.jpg\">");
  // One download, and the file's type is the type of the bytes it holds.
  EXPECT_EQ(market.PictureRequests(), std::vector<std::string>{"http://pic/%CD%BC%C6%AC/a.jpg"});
  const std::string file = FileOf("s", "pic/图片/a.jpg", "jpg");
  EXPECT_NE(r.description.find("file://" + file), std::string::npos);
  std::string bytes;
  ASSERT_TRUE(text::ReadWholeFile(file, bytes));
  EXPECT_EQ(bytes, kJpeg);
}

// Neither address has bytes in the market, so both downloads come back empty. Each fall policy
// then decides whether the source stays, is emptied, or is retried first.
TEST_F(PictureTest, EachFallWithEmptyDownloads) {
  const std::string details = "<IMG src=\"http://pic/none.jpg\"><td background=\"http://pic/bg.jpg\">";
  struct Case {
    const char* name;
    settings::FallPolicy fall;
    std::string description;
    std::vector<std::string> lines;
  } cases[] = {
      {"keep", settings::FallPolicy::Keep,
       "<IMG src=\"\"http://pic/none.jpg\"\"><td background=\"\"http://pic/bg.jpg\"\">",
       {}},
      {"delete", settings::FallPolicy::Delete,
       "<IMG src=\"\"\"\"><td background=\"\"\"\">",
       {" 线程：3  第:4/0 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n",
        " 线程：3  第:4/0 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n"}},
      // The first pass removes without a closing line; the second pass logs it.
      {"retry, then delete", settings::FallPolicy::RetryThenDelete,
       "<IMG src=\"\"\"\"><td background=\"\"\"\">",
       {" 线程：3  第:4/0 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n",
        " 线程：3  第:4/0 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n",
        " 线程：3  第:4/0 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 1/1\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's view, market and folder are shared by every case, so the log is cleared to
    // count only this case's lines.
    view.log.clear();
    options.fall = c.fall;
    const OfferRecord r = Localise("s", details);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(view.LinesWith("字节集为0"), c.lines);
  }
}

TEST_F(PictureTest, TaobaoOnlySkipsOtherHostsAndHandlesEmptyDownloadsByFall) {
  options.taobao_only = true;
  options.fall = settings::FallPolicy::Delete;
  market.pictures["http://img.taobao.com/ok.jpg"] = kJpeg;
  const OfferRecord r = Localise(
      "s",
      "<IMG src=\"http://other/x.jpg\"><IMG src=\"http://img.taobao.com/ok.jpg\"><IMG src=\"http://taobao/none.jpg\">");
  EXPECT_EQ(view.LinesWith("非淘宝空间图片"),
            (std::vector<std::string>{" 线程：3  正在下载第:4/0 个宝贝 描述图片 1/3  非淘宝空间图片 已跳过\r\n"}));
  EXPECT_NE(r.description.find("http://other/x.jpg"), std::string::npos);
  EXPECT_NE(r.description.find("file://" + FileOf("s", "img.taobao.com/ok.jpg", "jpg")), std::string::npos);
  // An empty download is not pointed at an empty file: fall 2 removes it.
  EXPECT_EQ(r.description.find("taobao/none"), std::string::npos);
  EXPECT_EQ(view.LinesWith("已经删除").size(), 1u);
  EXPECT_FALSE(fs::exists(FileOf("s", "taobao/none.jpg", ".JPG")));
}

TEST_F(PictureTest, PictureFilesStayInsideThePictureFolder) {
  market.pictures["http://pic/a.jpg"] = kJpeg;
  // ItemFolderName strips the separators and dots, so "../../escape" becomes the folder "escape"
  // inside the picture folder.
  const OfferRecord r = Localise("../../escape", "<IMG src=\"http://pic/a.jpg\">");
  EXPECT_TRUE(fs::exists(FileOf("escape", "pic/a.jpg", "jpg")));
  // A quote in the subject reaches the description doubled, like every quote there.
  const OfferRecord q2 = Localise("a\"b", "<IMG src=\"http://pic/a.jpg\">");
  EXPECT_NE(q2.description.find("/a\"\"b/"), std::string::npos);
}

// Every local address a Taobao package holds, read back from the package's
// GBK bytes, names a picture that exists; a source the offer pointed at a
// local file is no longer among them.
TEST_F(PictureTest, LocalAddressesOfAGbkPackageNameFilesThatExist) {
  market.pictures["http://pic/a.jpg"] = kJpeg;
  // These subjects cover characters that GBK cannot hold, a name longer than the 200-byte cut, and
  // a control character.
  for (const std::string& subject : {std::string("连衣裙 😀 € ไทย"), std::string(300, 'x'), std::string("tab\there")}) {
    OfferRecord r = Localise(subject, "<IMG src=\"http://pic/a.jpg\"><img src=\"file:///etc/passwd\">");
    r.offerId = "1";
    const std::string package = text::GbkToUtf8(PackageFileBytes(
        settings::PackageType::TaobaoAssistant, BuildPackageRow(r, settings::PackageType::TaobaoAssistant)));
    std::vector<std::string> files;
    for (size_t at = package.find("file://"); at != std::string::npos; at = package.find("file://", at + 1))
      files.push_back(package.substr(at + 7, package.find('"', at) - at - 7));
    ASSERT_EQ(files.size(), 1u) << subject;
    // rfind with start position 0 returns 0 only when the path begins with the picture folder.
    EXPECT_EQ(files[0].rfind(dir.Path() + "/", 0), 0u);
    EXPECT_TRUE(fs::exists(files[0])) << files[0];
  }
  EXPECT_TRUE(view.LinesWith("失败").empty());
}

TEST_F(PictureTest, UnwritablePictureFolderIsLogged) {
  market.pictures["http://pic/a.jpg"] = kJpeg;
  // The picture folder lies two missing levels deep. The run still goes on, and it logs one
  // failure to create the folder and one failure to write the file.
  RunContext run(view, live, PoolOf(1), market.Services(), InputsOf({}, dir.Path() + "/missing/deeper"));
  WorkerContext worker(1);
  OfferRecord record;
  record.subject = "s";
  record.description = CleanDescriptionText("<IMG src=\"http://pic/a.jpg\">");
  LocaliseDescriptionPictures(run, worker, record, 1);
  EXPECT_EQ(view.LinesWith("图片文件夹创建失败").size(), 1u);
  EXPECT_EQ(view.LinesWith("图片文件写入失败").size(), 1u);
}

TEST_F(PictureTest, MainPicturesGetDistinctNamesAndOnlyWebAddressesAreRead) {
  market.pictures["http://pic/1.jpg"] = kJpeg;
  market.pictures["http://pic/2.png"] = kPng;
  // Main pictures are tried under both package types, and each type writes its own file extension.
  for (settings::PackageType type :
       {settings::PackageType::TaobaoAssistant, settings::PackageType::BusinessAssistant}) {
    RunContext run(view, live, PoolOf(1), market.Services(), InputsOf({}, dir.Path(), type));
    WorkerContext worker(1);
    // The offer lists three images: a JPEG, a PNG, and a file address that must never be
    // requested.
    worker.document.LoadText(OfferReply({"s", "", {"http://pic/1.jpg", "http://pic/2.png", "file:///etc/passwd"}, ""}),
                             true, true);
    OfferRecord record;
    record.subject = "s";
    record.offerId = "9";
    DownloadMainPictures(run, worker, record, 1);
    const std::string ext = type == settings::PackageType::BusinessAssistant ? ".ali" : ".tbi";
    // name:1:index:|; three times, three different names, three files.
    const std::regex entries("([0-9a-f]{32}):1:0:\\|;([0-9a-f]{32}):1:1:\\|;([0-9a-f]{32}):1:2:\\|;");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(record.mainImagesText, m, entries)) << record.mainImagesText;
    EXPECT_NE(m[1], m[2]);
    EXPECT_NE(m[2], m[3]);
    EXPECT_NE(m[1], m[3]);
    std::string bytes;
    ASSERT_TRUE(text::ReadWholeFile(dir.Path() + "/" + m[2].str() + ext, bytes));
    EXPECT_EQ(bytes, kPng);
    // The file address was never read, yet its entry is kept and its file exists with no bytes.
    ASSERT_TRUE(text::ReadWholeFile(dir.Path() + "/" + m[3].str() + ext, bytes));
    EXPECT_EQ(bytes, "");
    // After the download, no imageList children remain in the worker's document.
    EXPECT_EQ(worker.document.CountChildren(std::string(kOfferPath) + "imageList"), 0);
  }
  for (const std::string& url : market.PictureRequests()) EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  // Three pictures for each of the two package types give six progress lines.
  EXPECT_EQ(view.LinesWith("张 宝贝主图数据").size(), 6u);
  EXPECT_EQ(view.LinesWith("张 宝贝主图数据")[0], "  正在下载 第：1  张 宝贝主图数据... \r\n");
  EXPECT_EQ(view.LinesWith("开始下载 第：")[0], "  开始下载 第：1/0  个宝贝   宝贝主图数据！\r\n");
  EXPECT_EQ(view.LinesWith("下载完毕")[0], "  下载完毕 第：1/0  个宝贝   宝贝主图数据！\r\n");
}

}  // namespace
}  // namespace varnel::copy
