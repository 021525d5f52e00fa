#include "core/preset/CredentialPool.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace varnel;

namespace varnel::preset {
// Test failure output names the key only; a secret never reaches a log.
void PrintTo(const ApiCredential& credential, std::ostream* out) { *out << "{appKey " << credential.appKey << "}"; }
}  // namespace varnel::preset

TEST(CredentialPool, RotationForTwoShifts) {
  // Real key "ABCDEFG" (7), real secret "0123456789" (10).
  struct Case {
    int shift;
    const char* storedKey;
    const char* storedSecret;
  } cases[] = {
      {3, "FGxABCDE",
       "789012345"
       "6"},                          // key: last 5 + first 2; secret: last 7 + first 3
      {5, "DEFGxABC", "5678901234"},  // key: last 3 + first 4; secret: last 5 + first 5
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preset::RebuildAppKey(c.storedKey, c.shift), "ABCDEFG") << c.shift;
    EXPECT_EQ(preset::RebuildAppSecret(c.storedSecret, c.shift), "0123456789") << c.shift;
  }
  // A 7-character stored key rebuilds to 7 characters; a longer value loses its middle.
  EXPECT_EQ(preset::RebuildAppKey("1234567", 3),
            "34567"
            "12");
  EXPECT_EQ(preset::RebuildAppKey("abcdefghijklmnop", 3),
            "lmnop"
            "ab");
  EXPECT_EQ(preset::RebuildAppSecret("abcdefghijklmnop", 3),
            "jklmnop"
            "abc");
  // Too few characters give what there is; a shift past the length gives the front only.
  EXPECT_EQ(preset::RebuildAppKey("ab", 3),
            "ab"
            "ab");
  EXPECT_EQ(preset::RebuildAppSecret("", 3), "");
  EXPECT_EQ(preset::RebuildAppKey("abcdefgh", 9), "abcdefgh");
  EXPECT_EQ(preset::RebuildAppKey("密钥一二三四五", 3),
            "一二三四五"
            "密钥");  // characters, not bytes
}

TEST(CredentialPool, ChildrenInDocumentOrder) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!-- preset -->\n<?pi x?>\n"
      "<logo name=\"x\">\n"
      "  <a appkey=\"FGxABCDE\" appsecret=\"7890123456\"/>\n"
      "  text is ignored\n"
      "  <b appkey=\"111\" appsecret=\"2222222222\"><deep appkey=\"no\" appsecret=\"no\"/></b>\n"
      "  <!-- not a child -->\n"
      "  <c other=\"1\"/>\n"
      "</logo>\n<second><z appkey=\"no\"/></second>";
  const auto pool = preset::ParseCredentialPool(xml, 3);
  ASSERT_EQ(pool.Size(), 3u);
  EXPECT_EQ(pool.At(1), (preset::ApiCredential{"ABCDEFG", "0123456789"}));
  EXPECT_EQ(pool.At(2).appKey,
            "111"
            "11");                                         // short: the whole text, then its front
  EXPECT_EQ(pool.At(3), (preset::ApiCredential{"", ""}));  // no attributes: still a credential
}

TEST(CredentialPool, IdenticalChildrenStay) {
  const auto pool = preset::ParseCredentialPool(
      "<r><k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/><k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/></r>", 3);
  ASSERT_EQ(pool.Size(), 2u);
  EXPECT_EQ(pool.At(1), pool.At(2));
}

TEST(CredentialPool, FailuresGiveAnEmptyPool) {
  const char* cases[] = {
      "",
      "not xml at all",
      "<r><k appkey=\"a\" appsecret=\"b\"/>",  // unclosed: does not parse
      "<r></r>",
      "<r>text only<!-- c --></r>",
      "<?xml version=\"1.0\"?>",
  };
  for (const char* xml : cases) EXPECT_TRUE(preset::ParseCredentialPool(xml, 3).Empty()) << xml;
}

TEST(CredentialPool, DeclaredCharsetIsHonoured) {
  const std::string gbk =
      "<?xml version=\"1.0\" encoding=\"GBK\"?><r><k appkey=\"\xC3\xDC\xD4\xBF\" appsecret=\"\"/></r>";
  const auto pool = preset::ParseCredentialPool(gbk, 1);  // key: last 7 + first 0
  ASSERT_EQ(pool.Size(), 1u);
  EXPECT_EQ(pool.At(1).appKey, "密钥");
}

TEST(CredentialPool, LoadFetchesLogoXmlUnderTheServiceAddress) {
  std::vector<std::string> asked;
  const auto pool = preset::LoadCredentialPool("http://127.0.0.1:9", 3, [&](const std::string& url) {
    asked.push_back(url);
    return std::string("<r><k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/></r>");
  });
  EXPECT_EQ(asked, std::vector<std::string>{"http://127.0.0.1:9/logo.xml"});
  ASSERT_EQ(pool.Size(), 1u);
  EXPECT_EQ(pool.At(1).appKey, "ABCDEFG");
  // A failed fetch (empty bytes) gives an empty pool.
  EXPECT_TRUE(
      preset::LoadCredentialPool("http://127.0.0.1:9", 3, [](const std::string&) { return std::string(); }).Empty());
}

// What the preset service may send is capped: 1 MiB of document and 1000
// credentials; beyond either the pool is empty and the reason names the cap.
TEST(CredentialPool, CapsOnTheDocumentAndItsCredentials) {
  auto document = [](std::size_t credentials, std::size_t size) {
    std::string xml = "<r>";
    for (std::size_t i = 0; i < credentials; ++i) xml += "<k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/>";
    const std::string end = "</r>";
    if (size > xml.size() + end.size() + 7)
      xml += "<!--" + std::string(size - xml.size() - end.size() - 7, 'x') + "-->";
    return xml + end;
  };
  struct Case {
    std::size_t credentials, size;
    std::size_t pool;
    const char* cap;  // named in the problem; null: no problem
  } cases[] = {
      {1000, 0, 1000, nullptr},
      {1001, 0, 0, "1000 个的上限"},
      {1, preset::kMaxPresetBytes, 1, nullptr},
      {1, preset::kMaxPresetBytes + 1, 0, "1 MiB"},
  };
  for (const Case& c : cases) {
    const std::string xml = document(c.credentials, c.size);
    if (c.size) {
      ASSERT_EQ(xml.size(), c.size);
    }
    std::string problem;
    EXPECT_EQ(preset::ParseCredentialPool(xml, 3, &problem).Size(), c.pool) << c.credentials << " / " << xml.size();
    if (c.cap)
      EXPECT_NE(problem.find(c.cap), std::string::npos) << problem;
    else
      EXPECT_EQ(problem, "");
  }
}
