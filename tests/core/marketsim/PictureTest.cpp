// Picture routes: every type the sniffer tells apart, empty bodies, 404s and
// the picture that exists only under its GBK percent-encoded path.

#include "market-sim/MarketSim.h"
#include "SimSuite.h"
#include "SimClient.h"
#include "core/text/TextRoutines.h"

#include <gtest/gtest.h>

using simtest::Fetch;

namespace {

using PictureTest = varnel::support::FreshSim;

// Each route must answer 200 and be sniffed by its bytes. p.jpg_.webp sniffing as ani shows that
// the extension does not decide the type; .tif and .tiff both give tiff.
TEST_F(PictureTest, EveryPictureTypeIsSniffedAsItsType) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/img/p.jpg", "jpg"},        {"/img/p.tga", "tga"}, {"/img/p.gif", "gif"},  {"/img/gif87.gif", "gif"},
      {"/img/p.png", "png"},        {"/img/p.bmp", "bmp"}, {"/img/p.tif", "tiff"}, {"/img/p.tiff", "tiff"},
      {"/img/p.ico", "ico"},        {"/img/p.iff", "iff"}, {"/img/p.ani", "ani"},  {"/img/p.jpg_.webp", "ani"},
      {"/img/taobao/a.png", "png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reply = Fetch(sim->BaseUrl() + c.path);
    ASSERT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(varnel::text::SniffImageType(reply.body), c.type) << c.path;
  }
  // An HTML page is not a picture, and the sniffer returns a string that is none of the type names
  // above.
  auto html = Fetch(sim->BaseUrl() + "/img/p.html");
  EXPECT_EQ(varnel::text::SniffImageType(html.body), "3C21444F43.JPG");
  // Different names give different bytes.
  EXPECT_NE(Fetch(sim->BaseUrl() + "/img/a.jpg").body, Fetch(sim->BaseUrl() + "/img/b.jpg").body);
}

TEST_F(PictureTest, EmptyAndMissingPictures) {
  // An existing picture with an empty body answers 200, unlike a missing name or an unknown
  // extension, which both answer 404.
  auto empty = Fetch(sim->BaseUrl() + "/img/empty-tee.jpg");
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());
  EXPECT_EQ(Fetch(sim->BaseUrl() + "/img/missing-tee.jpg").status, 404);
  EXPECT_EQ(Fetch(sim->BaseUrl() + "/img/p.unknown").status, 404);
}

TEST_F(PictureTest, ChinesePathIsFoundOnlyPercentEncodedInGbk) {
  // Each Chinese path segment is sent as percent-encoded GBK bytes, the only form the route finds.
  const std::string gbk =
      "/img/" + varnel::text::PercentEncodeGbk("中文") + "/" + varnel::text::PercentEncodeGbk("图片") + ".jpg";
  auto found = Fetch(sim->BaseUrl() + gbk);
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(varnel::text::SniffImageType(found.body), "jpg");
  // UTF-8 percent-encoded, or raw UTF-8 bytes: not found.
  EXPECT_EQ(Fetch(sim->BaseUrl() + "/img/%E4%B8%AD%E6%96%87/%E5%9B%BE%E7%89%87.jpg").status, 404);
  // libcurl sends these raw UTF-8 bytes in the path as they are, and they match nothing either.
  EXPECT_EQ(Fetch(sim->BaseUrl() + "/img/中文/图片.jpg").status, 404);
}

}  // namespace
