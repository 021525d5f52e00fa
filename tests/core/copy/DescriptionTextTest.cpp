// Description cleaning and link treatment on text alone.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/copy/CleaningScan.h"
#include "core/copy/Description.h"
#include "core/text/Gbk.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {
namespace {

TEST(CleanDescription, Replacements) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a,b", "a，b"},
      {"&lt;p&gt;x&lt;/p&gt;", "<p>x</p>"},
      {"a&amp;nbsp;b&amp;ldquo;c&amp;rdquo;&amp;hellip;&amp;mdash;", "a b“c”…—"},
      {"line1\nline2\r\n", "line1line2\r"},
      {"<img src=\"https://x/a.jpg_.webp\">", "<img src=\"\"http://x/a.jpg\"\">"},
      // An escaped quote and a raw quote come out alike: each doubled once.
      {"src=&quot;http://x/1.jpg&quot; alt=\"y\"", "src=\"\"http://x/1.jpg\"\" alt=\"\"y\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanDescriptionText(c.in), c.out) << c.in;
}

// Steps that feed one another: what an earlier step makes or removes can
// complete a later step's needle, never an earlier one's.
TEST(CleanDescription, StepsSeeWhatEarlierStepsMade) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // Removing "_.webp" joins "https://", which is then made http.
      {"http_.webps://x", "http://x"},
      {"htt_.webpps://x", "http://x"},
      // A line feed removed after the entities: no entity is joined.
      {"&l\nt;", "&lt;"},
      // ... but "_.webp" and "https://" are.
      {"a_.we\nbp", "a"},
      {"htt\nps://x", "http://x"},
      // A replace-all does not look again at what it left.
      {"_._.webpwebp", "_.webp"},
      {"hhttps://https://", "hhttp://http://"},
      // Escaped entities stay escaped once: "&amp;quot;" is no quote.
      {"&amp;quot;&amp;lt;", "&amp;quot;&amp;lt;"},
      // Broken needles at the end of the text stay as they are.
      {"x_.web", "x_.web"},
      {"xhttps:/", "xhttps:/"},
      {"&amp;nbsp", "&amp;nbsp"},
      {"&", "&"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanDescriptionText(c.in), c.out) << c.in;
}

TEST(CleanDescription, EscapedBackgroundStillMatchesItsPattern) {
  const std::string cleaned = CleanDescriptionText("<td background=&quot;https://img/bg.png&quot;>");
  EXPECT_NE(cleaned.find("background=\"\"http://img/bg.png\"\""), std::string::npos);
}

TEST(ItemFolderName, FitsTheFileSystemAndThePackage) {
  const std::string chinese100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "裙";  // 300 bytes
    return s;
  }();
  const struct {
    std::string subject;
    std::string type5;
    std::string type4;
  } cases[] = {
      // Ordinary subjects: the separators go, the rest stays.
      {"a/b\\c.d%e f:g", "abcdefg", "abcdefg"},
      {"../../etc", "etc", "etc"},
      {"连衣裙 2015", "连衣裙2015", "连衣裙2015"},
      // Control characters go (NUL, tab, line feed, DEL, C1).
      {std::string("x\0y\tz\n\x7f", 7) + "\xC2\x85"
                                         "w",
       "xyzw", "xyzw"},
      // What GBK cannot hold is what the Taobao package writes: "?".
      {"裙😀€ไทย", "裙?€???", "裙😀€ไทย"},
      // Cut before a character at 200 bytes: 66 characters of 3 bytes.
      {chinese100, chinese100.substr(0, 198), chinese100.substr(0, 198)},
      {std::string(250, 'a'), std::string(200, 'a'), std::string(200, 'a')},
      // Invalid UTF-8 is named as the package holds it.
      {"a\xE4"
       "b",
       "a?b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ItemFolderName(c.subject, settings::PackageType::TaobaoAssistant), c.type5) << c.subject;
    EXPECT_EQ(ItemFolderName(c.subject, settings::PackageType::BusinessAssistant), c.type4) << c.subject;
  }
  // A 300-byte subject of characters of every width stays within 200 bytes.
  const std::string mixed = "a" + chinese100.substr(0, 297) + "😀😀";
  EXPECT_LE(ItemFolderName(mixed, settings::PackageType::BusinessAssistant).size(), kMaxItemFolderBytes);
  EXPECT_EQ(text::SanitizeUtf8(ItemFolderName(mixed, settings::PackageType::BusinessAssistant)),
            ItemFolderName(mixed, settings::PackageType::BusinessAssistant));
}

// Only web addresses stay picture sources; every other source is emptied,
// leaving the tag in place.
TEST(CleanDescription, PictureSourcesThatAreNoWebAddressAreEmptied) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<img src=\"file:///etc/passwd\">", "<img src=\"\"\"\">"},
      {"<IMG SRC=&quot;FILE:///etc/passwd&quot; alt=\"a\">", "<IMG SRC=\"\"\"\" alt=\"\"a\"\">"},
      {"<img src='data:image/png;base64,AAAA'>", "<img src=''>"},
      {"<img src=javascript:alert(1) alt=x>", "<img src=\"\"\"\" alt=x>"},
      {"<img src = \" /etc/passwd \">", "<img src = \"\"\"\">"},
      {"<img src=\"C:\\Windows\\a.jpg\">", "<img src=\"\"\"\">"},
      {"<img src=\"\\\\host\\share\\a.jpg\">", "<img src=\"\"\"\">"},
      {"<img src=\"pics/a.jpg\"/>", "<img src=\"\"\"\"/>"},
      {"<img/src=\"file:///x\">", "<img/src=\"\"\"\">"},
      {"<img src=\"///etc/passwd\">", "<img src=\"\"\"\">"},
      {"<td background=\"file:///bg.png\">", "<td background=\"\"\"\">"},
      {"<img lowsrc=\"file:///a\" dynsrc=\"file:///b\">", "<img lowsrc=\"\"\"\" dynsrc=\"\"\"\">"},
      {"<div style=\"background:url('file:///a.png') no-repeat\">", "<div style=\"\"background:url() no-repeat\"\">"},
      {"<p style=\"a:(x);b:URL(file:///a.png);c:uRl( 'c:/x' );d:(url(z));e:url(http://x/y)\">",
       "<p style=\"\"a:(x);b:URL();c:uRl();d:(url());e:url(http://x/y)\"\">"},
      {"<p style=\"(url(z)\">", "<p style=\"\"(url()\"\">"},
      // Web addresses stay, in any letter case, and so does everything else.
      {"<img src=\"https://x/a.jpg\">", "<img src=\"\"http://x/a.jpg\"\">"},
      {"<IMG SRC=\"HTTP://X/A.JPG\">", "<IMG SRC=\"\"HTTP://X/A.JPG\"\">"},
      {"<img src=\"//img.example/a.jpg\">", "<img src=\"\"//img.example/a.jpg\"\">"},
      {"<div style=\"background:url(http://x/bg.png)\">", "<div style=\"\"background:url(http://x/bg.png)\"\">"},
      {"<a href=\"file:///x\">see file:///x</a>", "<a href=\"\"file:///x\"\">see file:///x</a>"},
      {"<img src=\"\"> a < b > c", "<img src=\"\"\"\"> a < b > c"},
      {"1 <img src=\"file:///x\"", "1 <img src=\"\"\"\""},  // a tag cut short
  };
  for (const auto& c : cases) EXPECT_EQ(CleanDescriptionText(c.in), c.out) << c.in;
}

TEST(ReplaceAllNoCase, IgnoresAsciiCase) {
  EXPECT_EQ(ReplaceAllNoCase("HTTP://A/x http://a/x", "http://a/x", "F"), "F F");
  EXPECT_EQ(ReplaceAllNoCase("abc", "", "F"), "abc");
}

struct LinkCase {
  const char* name;
  settings::LinkTreatment qcl;
  std::string qcllr;
  std::string rows;
  std::string expected;
  bool logged;
};

TEST(TreatLinks, ByOption) {
  const std::string rows =
      "\"<p><A href=\"\"http://shop/1\"\">one</a></p>\",\"<a target=\"\"_b\"\" href=\"\"x\"\">two</A>\"\r\n";
  const std::vector<LinkCase> cases = {
      {"left", settings::LinkTreatment::Leave, "", rows, rows, false},
      {"removed, none there", settings::LinkTreatment::RemoveTags, "", "\"<p>no links</p>\"\r\n",
       "\"<p>no links</p>\"\r\n", false},
      {"removed", settings::LinkTreatment::RemoveTags, "", rows, "\"<p>one</p>\",\"two\"\r\n", true},
      {"replaced", settings::LinkTreatment::ReplaceTarget, "Y", rows,
       "\"<p><A href=\"\"Y\"\">one</a></p>\",\"<a target=\"\"_b\"\" href=\"\"Y\"\">two</A>\"\r\n", true},
      // The replacement is literal: "$1" and "\" are not special; its quotes are doubled.
      {"replaced literally", settings::LinkTreatment::ReplaceTarget, "$1\\0\"", "<a href=\"\"u\"\">",
       "<a href=\"\"$1\\0\"\"\"\">", true},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings::CopyOptions options;
    options.qcl = c.qcl;
    options.qcllr = c.qcllr;
    std::vector<std::string> lines;
    EXPECT_EQ(TreatLinks(c.rows, options, [&](const std::string& line) { lines.push_back(line); }), c.expected);
    if (c.logged) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_NE(lines[0].find("  根据设置，正在进行描述超链接处理……\r\n"), std::string::npos);
      EXPECT_NE(lines[1].find("  描述超链接处理完毕\r\n"), std::string::npos);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

}  // namespace
}  // namespace varnel::copy

namespace varnel::copy {
namespace {

// The thirteen replacements, one after the other.
std::string CleanStepByStep(std::string text) {
  const std::string_view steps[][2] = {
      {"&quot;", "\""},     {",", "，"},          {"&lt;", "<"},         {"&gt;", ">"},        {"&amp;nbsp;", " "},
      {"&amp;ldquo;", "“"}, {"&amp;rdquo;", "”"}, {"&amp;hellip;", "…"}, {"&amp;mdash;", "—"}, {"\n", ""},
      {"\"", "\"\""},       {"_.webp", ""},       {"https://", "http://"},
  };
  for (const auto& step : steps) text = text::ReplaceAll(text, step[0], step[1]);
  return text;
}

// The one-scan cleaning against the thirteen replacements it stands for, on
// random mixes of the needles, their parts and what lies around them.
TEST(CleaningScan, AgreesWithTheThirteenReplacementsOnRandomTexts) {
  const std::string pieces[] = {"h", "https://", "http",  "s://", "_",  "_.webp", ".webp", "_.", "t",  "ps",
                                "&", "&amp;",    "nbsp;", ",",    "\n", "\"",     "x",     "中", "h_", "ttps:/",
                                // long plain runs, so that needles fall anywhere in and across
                                // the blocks the scan compares at once
                                "<p style=margin:0;padding:0>纯棉面料", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                                // every entity, and markup as a reply escapes it
                                "&quot;", "&lt;", "&gt;", "&amp;ldquo;", "&amp;rdquo;", "&amp;hellip;", "&amp;mdash;",
                                "&amp;amp;", "&lt;p style=&quot;margin:0&quot;&gt;", "breathable"};
  std::mt19937 random(13);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1), length(0, 16);
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    const std::string expected = CleanStepByStep(text);
    ASSERT_EQ(RunCleaningSteps(text), expected) << text;
    // Cleaned where it lies among other bytes, with no room before it or a
    // little: the buffer ends up holding the cleaned text alone.
    for (const size_t before : {size_t{0}, size_t{3}}) {
      std::string buffer = std::string(before, '<') + text + "</details>";
      RunCleaningStepsInPlace(buffer, before, text.size());
      ASSERT_EQ(buffer, expected) << before << " " << text;
    }
  }
}

// Needles that removed text joins, and their near misses, at every place
// in and across the blocks the scan reads at once, in the middle of long
// texts as much as at their ends.
TEST(CleaningScan, NeedlesJoinedAcrossRemovedTextAtEveryPlace) {
  const std::string_view cases[] = {"h\nttps://", "h_.webpttps://", "ht\ntps://", "htt_.webpps://", "https:/\n/",
                                    "https_.webp://", "_\n.webp",     "__.webp.webp", "h_\n.webpttps://", "hhttps://",
                                    "ht_.webx",       "h\n",          "_\n",         "&amp;\nnbsp;", "\"h\"ttps://"};
  int checked = 0;
  for (const std::string_view needle : cases)
    for (size_t before = 0; before <= 40; ++before)
      for (const size_t after : {size_t{0}, size_t{5}, size_t{40}, size_t{200}}) {
        // Commas around, so that the writing also comes near the reading.
        const std::string text = std::string(before, before % 2 ? 'x' : ',') + std::string(needle) + std::string(after, 'y');
        const std::string expected = CleanStepByStep(text);
        ASSERT_EQ(RunCleaningSteps(text), expected) << text;
        std::string buffer = "<d>" + text + "</d>";
        RunCleaningStepsInPlace(buffer, 3, text.size());
        ASSERT_EQ(buffer, expected) << text;
        ++checked;
      }
  EXPECT_EQ(checked, 15 * 41 * 4);
}

// A text that grows as it is cleaned in place (commas and quotes first, the
// entities that shrink it last) is moved out of the way more than once, and
// every byte still comes out as the replacements give it.
TEST(CleaningScan, InPlaceMakesRoomForATextThatGrows) {
  std::string text;
  for (int k = 0; k < 30000; ++k) text += k % 7 == 0 ? "\"h" : ",x";
  for (int k = 0; k < 30000; ++k) text += k % 5 == 0 ? "&amp;mdash;_.webp" : "&lt;https://";
  std::string expected;
  for (int k = 0; k < 30000; ++k) expected += k % 7 == 0 ? "\"\"h" : "，x";
  for (int k = 0; k < 30000; ++k) expected += k % 5 == 0 ? "—" : "<http://";
  std::string buffer = "<details>" + text + "</details>";
  RunCleaningStepsInPlace(buffer, 9, text.size());
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(RunCleaningSteps(text), expected);
}

}  // namespace
}  // namespace varnel::copy
