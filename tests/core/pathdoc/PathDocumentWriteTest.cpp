// Writing a document back, copies and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/pathdoc/PathDocument.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

using varnel::pathdoc::PathDocument;

namespace {
// ToXml puts this declaration in front of every non-empty document, whatever the input declared.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
}

// Empty input writes nothing, and entities stay as written. CDATA is written back. A self-closing
// element is written with an end tag, and whitespace-only text is dropped.
TEST(PathDocumentWrite, ToXmlTable) {
  struct Case {
    const char* input;
    std::string xml;
  } cases[] = {
      {"", ""},
      {R"(<r a="x y"><s>x&amp;y</s></r>)", kDecl + R"(<r a="x y"><s>x&amp;y</s></r>)"},
      {"<r><t><![CDATA[1<2]]></t></r>", kDecl + "<r><t><![CDATA[1<2]]></t></r>"},
      {"<r>lead<s/></r>", kDecl + "<r>lead<s></s></r>"},
      {"<r>\n  <s/>\n</r>", kDecl + "<r><s></s></r>"},
  };
  for (const auto& c : cases) {
    PathDocument doc;
    ASSERT_TRUE(doc.LoadText(c.input)) << c.input;
    EXPECT_EQ(doc.ToXml(), c.xml) << c.input;
  }
  PathDocument doc;
  ASSERT_TRUE(doc.NewDocument("r"));
  EXPECT_EQ(doc.ToXml(), kDecl + "<r></r>");
  ASSERT_TRUE(doc.AddChild("r", "t", "1<2"));
  // A text holding "<" is written as a CDATA section.
  EXPECT_EQ(doc.ToXml(), kDecl + "<r><t><![CDATA[1<2]]></t></r>");
}

TEST(PathDocumentWrite, BytesAreGbkAndLoadBackUnchanged) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<?xml version=\"1.0\" encoding=\"utf-8\"?><r n=\"值\"><s>中文 &amp; 1</s></r>"));
  const std::string bytes = doc.ToBytes();
  // ToBytes is the GBK form of ToXml, which the declaration names.
  EXPECT_EQ(bytes, varnel::text::Utf8ToGbk(doc.ToXml()));
  EXPECT_NE(bytes.find("\xD6\xD0\xCE\xC4"), std::string::npos);  // 中文 in GBK

  PathDocument again;
  // The GBK bytes reload to the same tree, entity text included.
  ASSERT_TRUE(again.LoadText(bytes, true, true));
  EXPECT_EQ(again.GetText("r/s"), "中文 &amp; 1");
  EXPECT_EQ(again.ToXml(), doc.ToXml());
}

TEST(PathDocumentWrite, SaveToFileWritesTheBytes) {
  const auto dir = std::filesystem::temp_directory_path() / ("pathdoc_save_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "doc.xml").string();

  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><s>中</s></r>"));
  ASSERT_TRUE(doc.SaveToFile(file));
  std::string bytes;
  ASSERT_TRUE(varnel::text::ReadWholeFile(file, bytes));
  EXPECT_EQ(bytes, doc.ToBytes());

  PathDocument empty;
  // An empty document overwrites the file with zero bytes.
  ASSERT_TRUE(empty.SaveToFile(file));
  ASSERT_TRUE(varnel::text::ReadWholeFile(file, bytes));
  EXPECT_EQ(bytes, "");

  // Saving into a directory that does not exist fails.
  EXPECT_FALSE(doc.SaveToFile((dir / "missing" / "doc.xml").string()));
  std::filesystem::remove_all(dir);
}

TEST(PathDocumentWrite, CopiesAreIndependent) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a>1</a><b><![CDATA[x]]></b></r>"));
  // Clone gives a document whose edits never reach the original.
  PathDocument copy = doc.Clone();
  ASSERT_TRUE(copy.SetText("r/a", "changed"));
  EXPECT_EQ(doc.GetText("r/a"), "1");

  // GetTree copies the table, including its CDATA marker and store.
  auto tree = doc.GetTree();
  EXPECT_EQ(tree.CDataMarker(), doc.Tree().CDataMarker());
  EXPECT_EQ(tree.CDataStore(), doc.Tree().CDataStore());
  ASSERT_TRUE(doc.RemoveNode("r/a"));
  EXPECT_EQ(tree.NodeName(1), "a");  // the copy keeps its own table

  PathDocument other;
  // SetTree returns the document's own installed table.
  const auto& installed = other.SetTree(tree);
  EXPECT_EQ(&installed, &other.Tree());
  EXPECT_EQ(other.GetText("r/a"), "1");
  EXPECT_EQ(doc.GetText("r/a"), "");
  // Destroy leaves an empty document with no root.
  other.Destroy();
  EXPECT_EQ(other.GetRootName(), "");
}
