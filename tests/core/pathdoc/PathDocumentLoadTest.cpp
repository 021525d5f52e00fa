// Loading: the node table, texts, CDATA, encodings and the malformations that
// make a load fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pathdoc/PathDocument.h"
#include "core/text/Gbk.h"

using varnel::pathdoc::InputEncoding;
using varnel::pathdoc::LoadResult;
using varnel::pathdoc::LoadStatus;
using varnel::pathdoc::NodeTree;
using varnel::pathdoc::PathDocument;
using varnel::pathdoc::PathNode;

namespace {

PathNode Node(const PathDocument& doc, int slot) {
  PathNode node;
  EXPECT_TRUE(doc.Tree().GetNode(slot, node)) << "slot " << slot;
  return node;
}

}  // namespace

TEST(PathDocumentLoad, SlotsAreNumberedInTheOrderElementsEnd) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(R"(<a><b>1</b><c x="2"/></a>)"));
  const NodeTree& tree = doc.Tree();
  EXPECT_EQ(tree.RootIndex(), 3);
  EXPECT_EQ(tree.NodeName(1), "b");
  EXPECT_EQ(tree.NodeName(2), "c");
  EXPECT_EQ(tree.NodeName(3), "a");
  PathNode a = Node(doc, 3), b = Node(doc, 1), c = Node(doc, 2);
  EXPECT_EQ(a.children, (std::vector<int>{1, 2}));
  EXPECT_EQ(b.parent, 3);
  EXPECT_EQ(c.parent, 3);
  ASSERT_EQ(c.attributes.size(), 1u);
  EXPECT_EQ(c.attributes[0].name, "x");
  EXPECT_EQ(c.attributes[0].value, "2");
  EXPECT_EQ(c.text, "");
  EXPECT_EQ(b.text, "1");
  EXPECT_EQ(tree.NodeState(3), 0);
  EXPECT_EQ(tree.NodeState(1), 1);
  EXPECT_EQ(tree.NodeState(4), -1);
}

// Inputs that load, and the text of the root (or of the path given).
TEST(PathDocumentLoad, TextsAndTolerances) {
  struct Case {
    std::string input;
    std::string path;
    std::string text;
  } cases[] = {
      {"<r>  hello  </r>", "r", "  hello  "},
      {"<r>\r\n  <s/>\r\n</r>", "r", ""},
      {"<r>pre<![CDATA[a<b]]>post</r>", "r", "a<b"},
      {"<r><![CDATA[</r><x>]]></r>", "r", "</r><x>"},
      {"<r><![CDATA[ \t\r\n ]]></r>", "r", ""},  // blank after restoring: no text
      {"<r><![CDATA[ x ]]></r>", "r", " x "},
      {"<r><s/>tail</r>", "r/s", ""},
      {"<r>x&amp;y</r>", "r", "x&amp;y"},
      {"<a><b>x</b>", "b", "x"},  // a never closed: b is the root
      {"<a/><b/>", "b", ""},      // the element that ended last
      {"<?xml version=\"1.0\"?><!-- c --><r>1</r>", "r", "1"},
      {"\xEF\xBB\xBF<r>bom</r>", "r", "bom"},
      {"<r>1 > 0</r>", "r", "1 > 0"},    // ">" in a text does not end the tag
      {"<r a=\"<x>\">t</r>", "r", "t"},  // "<" and ">" inside quotes
      {"<r>\n</r >\n", "r", ""},
  };
  for (const auto& c : cases) {
    PathDocument doc;
    EXPECT_TRUE(doc.LoadText(c.input)) << c.input;
    EXPECT_EQ(doc.GetText(c.path), c.text) << c.input;
  }
}

// Each malformation the reader checks for, and the byte offset it names in
// the input as given (through CDATA sections, a byte-order mark, repaired or
// converted bytes).
TEST(PathDocumentLoad, MalformedInputFailsWithItsStatusAndOffset) {
  const std::string gbk = varnel::text::Utf8ToGbk("<?xml version=\"1.0\" encoding=\"gbk\"?><r>中文</s>");
  struct Case {
    std::string input;
    LoadStatus status;
    size_t offset;
  } cases[] = {
      {"<r><s></s>tail</r>", LoadStatus::TextAfterEndTag, 10},
      {"<r><s></s >\r\n  tail</r>", LoadStatus::TextAfterEndTag, 15},
      {"<r><s></s><![CDATA[x]]></r>", LoadStatus::TextAfterEndTag, 10},  // the section itself
      {"<input disabled></input>", LoadStatus::AttributeWithoutValue, 0},
      {"<r><a x=\"1\" y></a></r>", LoadStatus::AttributeWithoutValue, 3},
      {"</a>", LoadStatus::StrayEndTag, 0},
      {"<r/></r>", LoadStatus::StrayEndTag, 4},
      {"text<r/>", LoadStatus::TextBeforeMarkup, 0},
      {" \r\n text<r/>", LoadStatus::TextBeforeMarkup, 4},
      {"<r></s>", LoadStatus::MismatchedEndTag, 3},
      {"<r><s></r>", LoadStatus::MismatchedEndTag, 6},
      {"<rr></r>", LoadStatus::MismatchedEndTag, 4},
      {"<r></r/>", LoadStatus::SelfClosingEndTag, 3},
      {"<r><![CDATA[never closed</r>", LoadStatus::UnclosedCData, 3},
      {"<r>1</r><![CDATA[a]]><![CDATA[b", LoadStatus::UnclosedCData, 21},
      {"<r", LoadStatus::UnclosedTag, 0},
      {"<r>1 < 2</r>", LoadStatus::UnclosedTag, 5},
      {"<r><![CDATA[a<b]]><![CDATA[]]></s>", LoadStatus::MismatchedEndTag, 30},
      {"\xEF\xBB\xBF<r></s>", LoadStatus::MismatchedEndTag, 6},
      {"<r>\xFF\xFE</s>", LoadStatus::MismatchedEndTag, 5},
      {gbk, LoadStatus::MismatchedEndTag, gbk.find("</s>")},
  };
  for (const auto& c : cases) {
    PathDocument doc;
    ASSERT_TRUE(doc.LoadText("<old>1</old>"));
    const LoadResult loaded = doc.LoadText(c.input);
    EXPECT_FALSE(loaded) << c.input;
    EXPECT_EQ(loaded.status, c.status) << c.input;
    EXPECT_EQ(loaded.offset, c.offset) << c.input;
    EXPECT_EQ(doc.LastLoad().status, c.status) << c.input;
    EXPECT_EQ(doc.LastLoad().offset, c.offset) << c.input;
    EXPECT_FALSE(doc.LastLoad()) << c.input;
    // Every refusal has words of its own for the log.
    EXPECT_STRNE(loaded.description(), LoadResult::Describe(LoadStatus::Loaded)) << c.input;
    EXPECT_STRNE(loaded.description(), "未知的读取结果") << c.input;
    EXPECT_EQ(doc.Tree().RootIndex(), 0) << c.input;
    EXPECT_EQ(doc.Tree().SlotCount(), 0) << c.input;
    EXPECT_EQ(doc.GetText("old"), "") << c.input;
  }
  EXPECT_EQ(gbk.size() + 2, varnel::text::GbkToUtf8(gbk).size());  // the offsets differ by 2 behind "中文"
}

// Inputs that load, and what the result says about them.
TEST(PathDocumentLoad, LoadResultOfReadableInput) {
  const std::string gbk = varnel::text::Utf8ToGbk("<?xml version=\"1.0\" encoding=\"gb2312\"?><r>中</r>");
  struct Case {
    std::string input;
    LoadStatus status;
    size_t offset;
    InputEncoding encoding;
    std::string root;
  } cases[] = {
      {"<r>1</r>", LoadStatus::Loaded, 0, InputEncoding::Utf8, "r"},
      {"", LoadStatus::Empty, 0, InputEncoding::Utf8, ""},
      {" <?xml version=\"1.0\"?>\r\n<!-- none -->", LoadStatus::Empty, 0, InputEncoding::Utf8, ""},
      {"<a><b>x</b>", LoadStatus::Unclosed, 0, InputEncoding::Utf8, "b"},
      {"<r/>\n<a t=\"1\"><b>x</b>", LoadStatus::Unclosed, 5, InputEncoding::Utf8, "b"},
      {"<a>", LoadStatus::Unclosed, 0, InputEncoding::Utf8, ""},
      {"<r>\xFF</r>", LoadStatus::Loaded, 0, InputEncoding::RepairedUtf8, "r"},
      {"<r/>\xFF<a>", LoadStatus::Unclosed, 5, InputEncoding::RepairedUtf8, "r"},
      {gbk, LoadStatus::Loaded, 0, InputEncoding::Gbk, "r"},
  };
  for (const auto& c : cases) {
    PathDocument doc;
    EXPECT_TRUE(doc.LoadText(c.input)) << c.input;
    EXPECT_EQ(doc.LastLoad().status, c.status) << c.input;
    EXPECT_EQ(doc.LastLoad().offset, c.offset) << c.input;
    EXPECT_EQ(doc.LastLoad().encoding, c.encoding) << c.input;
    EXPECT_TRUE(doc.LastLoad()) << c.input;
    EXPECT_EQ(doc.GetRootName(), c.root) << c.input;
  }
}

TEST(PathDocumentLoad, EmptyInputOrNoElementGivesAnEmptyDocument) {
  for (const char* input : {"", "  \r\n", "<?xml version=\"1.0\"?>"}) {
    PathDocument doc;
    EXPECT_TRUE(doc.LoadText(input)) << input;
    EXPECT_EQ(doc.Tree().RootIndex(), 0);
    EXPECT_EQ(doc.GetRootName(), "");
  }
}

TEST(PathDocumentLoad, AttributesKeepValuesAsWritten) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(R"(<r a = "x y" b="&amp;" c=1 a="second"></r>)"));
  std::vector<std::string> names;
  ASSERT_TRUE(doc.ListAttributeNames("r", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "a"}));
  std::string value;
  EXPECT_TRUE(doc.GetAttribute("r", "a", value));
  EXPECT_EQ(value, "x y");
  EXPECT_TRUE(doc.GetAttribute("r", "b", value));
  EXPECT_EQ(value, "&amp;");
  EXPECT_TRUE(doc.GetAttribute("r", "c", value));
  EXPECT_EQ(value, "1");
}

TEST(PathDocumentLoad, QuoteAwareSplitKeepsLessThanInsideQuotes) {
  PathDocument aware, plain;
  const char* input = R"(<r><a t="1<2">x</a></r>)";
  ASSERT_TRUE(aware.LoadText(input, true, true));
  std::string value;
  EXPECT_TRUE(aware.GetAttribute("r/a", "t", value));
  EXPECT_EQ(value, "1<2");
  EXPECT_FALSE(plain.LoadText(input, true, false));

  EXPECT_EQ(NodeTree::SplitOutsideQuotes("<a>\"<\"<b", '<'), (std::vector<std::string>{"", "a>\"<\"", "b"}));
  EXPECT_EQ(NodeTree::SplitOutsideQuotes("", '<'), (std::vector<std::string>{""}));
}

TEST(PathDocumentLoad, EncodingDeclarationDecidesHowBytesAreRead) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>中</r>";
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(utf8));
  EXPECT_EQ(doc.GetText("r"), "中");

  for (const char* decl : {"encoding=\"gb2312\"", "ENCODING = 'GBK' standalone='yes'"}) {
    std::string gbk = varnel::text::Utf8ToGbk(std::string("<?xml version=\"1.0\" ") + decl + "?><r>中文</r>");
    ASSERT_NE(gbk.find("\xD6\xD0"), std::string::npos);  // really GBK bytes
    ASSERT_TRUE(doc.LoadText(gbk)) << decl;
    EXPECT_EQ(doc.GetText("r"), "中文") << decl;
  }
  // Undeclared or other text is UTF-8; invalid sequences are repaired.
  ASSERT_TRUE(
      doc.LoadText("<r>a\xFF"
                   "b</r>"));
  EXPECT_EQ(doc.GetText("r"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(PathDocumentLoad, CDataMarkerIsAbsentFromTheText) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a><![CDATA[one]]></a><b>x<![CDATA[two]]>y</b></r>"));
  const NodeTree& tree = doc.Tree();
  EXPECT_EQ(tree.CDataStore(), (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(tree.CDataMarker().size(), 6u);
  EXPECT_EQ(tree.CDataMarker()[0], '@');
  EXPECT_EQ(doc.GetText("r/a"), "one");
  EXPECT_EQ(doc.GetText("r/b"), "two");

  std::string marker = NodeTree::MakeMarker("@ABCDE text");
  EXPECT_EQ(marker.size(), 6u);
  EXPECT_NE(marker, "@ABCDE");
}

// With every one-letter word present, no marker can be found; MakeMarker gives
// up with "" and a text holding CDATA then fails to load (its content could
// not be told apart from the text), while a text without CDATA still loads.
TEST(PathDocumentLoad, MarkerGivingUpFailsOnlyWhenCDataIsPresent) {
  std::string all;
  for (char c = 'A'; c <= 'Z'; ++c) all += std::string("@") + c;
  EXPECT_EQ(NodeTree::MakeMarker(all, 1), "");

  PathDocument doc;
  doc.Tree().SetMarkerLength(1);
  EXPECT_FALSE(doc.LoadText("<r t=\"" + all + "\"><![CDATA[x]]></r>"));
  EXPECT_EQ(doc.Tree().RootIndex(), 0);
  EXPECT_TRUE(doc.LoadText("<r t=\"" + all + "\">plain</r>"));
  EXPECT_EQ(doc.GetText("r"), "plain");
}

TEST(PathDocumentLoad, DeepNestingLoadsWritesAndFrees) {
  std::string input;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) input += "<a>";
  input += "<b/>";
  for (int i = 0; i < depth; ++i) input += "</a>";
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(input));
  EXPECT_EQ(doc.Tree().RootIndex(), depth + 1);
  EXPECT_EQ(doc.ToXml().size(), 39 + depth * 7 + 7u);
  ASSERT_TRUE(doc.RemoveNode("a/a"));
  EXPECT_EQ(doc.Tree().FreeList().size(), static_cast<size_t>(depth));
}

// CDATA sections and the encoding declaration found anywhere in a long text.
TEST(PathDocumentLoad, CDataAndDeclarationFarIntoTheText) {
  const std::string pad(70, 'x');
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a>" + pad + "</a><b>" + pad + "<![CDATA[" + pad + "<]]]>" + pad +
                           "</b><c><![CDATA[]]></c></r>"));
  EXPECT_EQ(doc.GetText("r/b"), pad + "<]");
  EXPECT_EQ(doc.GetText("r/c"), "");
  EXPECT_EQ(doc.Tree().CDataStore().size(), 2u);

  std::string gbk = "<?xml version=\"1.0\" " + std::string(40, ' ') + "eNcOdInG=\"GBK\"?><r>" +
                    varnel::text::Utf8ToGbk("中") + "</r>";
  ASSERT_TRUE(doc.LoadText(gbk));
  EXPECT_EQ(doc.GetText("r"), "中");
}

// A document that keeps the bytes it loaded reads its large texts where they
// lie: they read, write and edit as copied ones do, and the one large text
// can be handed over with the bytes, leaving the rest of the document whole.
TEST(PathDocumentLoad, KeptBytesHandOverTheirOneLargeText) {
  const std::string large(NodeTree::kLargeText, 'd');
  const std::string reply = "<r><s>small</s><details>" + large + "</details><g><u>x</u></g></r>";
  PathDocument viewed, kept;
  ASSERT_TRUE(viewed.LoadText(reply));
  ASSERT_TRUE(kept.LoadTextKept(std::string(reply)));
  EXPECT_EQ(kept.GetText("r/details"), large);
  EXPECT_EQ(kept.Tree().ToXml(), viewed.Tree().ToXml());
  PathDocument copied = kept.Clone();

  std::string bytes;
  size_t offset = 0, size = 0;
  EXPECT_FALSE(kept.TakeText("r/s", bytes, offset, size));  // small: copied, not kept
  EXPECT_FALSE(viewed.TakeText("r/details", bytes, offset, size));
  ASSERT_TRUE(kept.TakeText("r/details", bytes, offset, size));
  EXPECT_EQ(bytes, reply);
  EXPECT_EQ(bytes.substr(offset, size), large);
  EXPECT_EQ(kept.GetText("r/details"), "");
  EXPECT_EQ(kept.GetText("r/s"), "small");
  EXPECT_EQ(kept.GetText("r/g/u"), "x");
  EXPECT_FALSE(kept.TakeText("r/details", bytes, offset, size));
  // A copy made before keeps its own bytes.
  EXPECT_EQ(copied.GetText("r/details"), large);

  // Edited, the large text goes where copied texts go; the others stay.
  ASSERT_TRUE(copied.SetText("r/details", "edited"));
  EXPECT_EQ(copied.GetText("r/details"), "edited");
  EXPECT_FALSE(copied.TakeText("r/details", bytes, offset, size));
}

// With two large texts kept, neither is handed over (the other would lose
// its bytes); converted or CDATA texts are never read in place.
TEST(PathDocumentLoad, KeptBytesHandOverNothingTheyDoNotHoldAlone) {
  const std::string large(NodeTree::kLargeText, 'd');
  std::string bytes;
  size_t offset = 0, size = 0;
  PathDocument two;
  ASSERT_TRUE(two.LoadTextKept("<r><a>" + large + "</a><b>" + large + "</b></r>"));
  EXPECT_FALSE(two.TakeText("r/a", bytes, offset, size));
  ASSERT_TRUE(two.RemoveNode("r/b"));
  EXPECT_TRUE(two.TakeText("r/a", bytes, offset, size));

  for (const std::string& input :
       {"<r><a><![CDATA[" + large + "]]></a></r>", "<?xml version=\"1.0\" encoding=\"gbk\"?><r><a>" + large + "</a></r>",
        "<r><a>\xff" + large + "</a></r>"}) {
    PathDocument doc;
    ASSERT_TRUE(doc.LoadTextKept(std::string(input)));
    EXPECT_FALSE(doc.TakeText("r/a", bytes, offset, size)) << input.substr(0, 40);
    EXPECT_GE(doc.GetText("r/a").size(), large.size());
  }
}
