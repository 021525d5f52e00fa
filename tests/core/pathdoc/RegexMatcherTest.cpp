#include <gtest/gtest.h>

#include <string>

#include "core/pathdoc/RegexMatcher.h"

using varnel::pathdoc::RegexMatcher;

TEST(RegexMatcher, ChineseCharacterClassFromUEscapes) {
  RegexMatcher m;
  ASSERT_TRUE(m.Create("([\\u4e00-\\u9fa5])"));
  EXPECT_EQ(m.Execute("ab中c"), 1);
  EXPECT_EQ(m.SubMatchText(1, 1), "中");
  EXPECT_EQ(m.MatchText(1), "中");
  EXPECT_EQ(m.SubMatchCount(), 1);
  EXPECT_EQ(m.Execute("中文字"), 3);
  EXPECT_EQ(m.SubMatchText(3, 1), "字");
}

TEST(RegexMatcher, DescriptionPicturePatterns) {
  RegexMatcher m;
  ASSERT_TRUE(m.Create("<IMG .*?\"http://(.*?)\".*?>"));
  const std::string html =
      "<p><img src=\"http://img.example.com/a.jpg\" alt=\"\"></p>\n"
      "<IMG class=x SRC=\"http://img.example.com/b.png\">";
  ASSERT_EQ(m.Execute(html), 2);
  EXPECT_EQ(m.SubMatchText(1, 1), "img.example.com/a.jpg");
  EXPECT_EQ(m.SubMatchText(2, 1), "img.example.com/b.png");

  ASSERT_TRUE(m.Create("background=\"\"http://(.*?)\"\""));
  EXPECT_EQ(m.Execute("<td background=\"\"http://p.example.com/c.gif\"\">"), 1);
  EXPECT_EQ(m.SubMatchText(1, 1), "p.example.com/c.gif");
}

// Trying a pattern only where its lead stands finds what a whole run finds.
TEST(RegexMatcher, ExecuteWhereBeginsFindsWhatExecuteFinds) {
  const struct {
    const char* pattern;
    const char* lead;
    std::string text;
  } cases[] = {
      {"<IMG .*?\"http://(.*?)\".*?>", "<IMG ",
       "<img src=\"http://a/1.jpg\"><IMG x=\"http://b/2.png\" y><Img  src=\"http://c\">"},
      // A lead without a match, matches that span leads, a line break that
      // stops ".", and text that is no valid UTF-8.
      {"<IMG .*?\"http://(.*?)\".*?>", "<IMG ", "<img <img \"http://a/1.jpg\"> <img \n\"http://b\">"},
      {"<IMG .*?\"http://(.*?)\".*?>", "<IMG ", "\xff<img \xfe\"http://\xe4" "a\"\x80>"},
      {"background=\"\"http://(.*?)\"\"", "bac",
       "back background=\"\"http://p/c.gif\"\" BACKGROUND=\"\"http://q\"\" bac\u212Aground=\"\"http://k\"\""},
      {"<IMG .*?\"http://(.*?)\".*?>", "<IMG ", ""},
  };
  for (const auto& c : cases) {
    RegexMatcher whole, led;
    ASSERT_TRUE(whole.Create(c.pattern));
    ASSERT_TRUE(led.Create(c.pattern));
    const int n = whole.Execute(c.text);
    ASSERT_EQ(led.ExecuteWhereBegins(c.text, c.lead), n) << c.text;
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(led.MatchText(i), whole.MatchText(i)) << c.text;
      EXPECT_EQ(led.SubMatchText(i, 1), whole.SubMatchText(i, 1)) << c.text;
    }
  }
  // The Kelvin sign is a "k" to a pattern that ignores case.
  RegexMatcher m;
  ASSERT_TRUE(m.Create("background=\"\"http://(.*?)\"\""));
  EXPECT_EQ(m.ExecuteWhereBegins("bac\u212Aground=\"\"http://k\"\"", "bac"), 1);
}

TEST(RegexMatcher, SecondExecuteForgetsTheFirstAndNoMatchGivesZero) {
  RegexMatcher m;
  ASSERT_TRUE(m.Create("(a)(b)?"));
  EXPECT_EQ(m.Execute("a a ab"), 3);
  EXPECT_EQ(m.SubMatchCount(), 2);
  EXPECT_EQ(m.SubMatchText(1, 2), "");  // unmatched group
  EXPECT_EQ(m.SubMatchText(3, 2), "b");
  EXPECT_EQ(m.Execute("xyz"), 0);
  EXPECT_EQ(m.MatchCount(), 0);
  EXPECT_EQ(m.SubMatchCount(), 0);
  EXPECT_EQ(m.MatchText(1), "");
}

// Numbers outside the matches or groups give "" and never fail.
TEST(RegexMatcher, OutOfRangeNumbersGiveEmptyText) {
  RegexMatcher m;
  ASSERT_TRUE(m.Create("(x)"));
  ASSERT_EQ(m.Execute("x"), 1);
  for (auto [i, j] : {std::pair{0, 1}, {2, 1}, {-1, 1}, {1, 0}, {1, 2}, {1, -5}})
    EXPECT_EQ(m.SubMatchText(i, j), "") << i << "," << j;
  EXPECT_EQ(m.MatchText(0), "");
  EXPECT_EQ(m.MatchText(2), "");
}

TEST(RegexMatcher, FlagsAndReplace) {
  RegexMatcher m;
  ASSERT_TRUE(m.Create("^b.c$"));           // case-insensitive, multi-line, global
  EXPECT_EQ(m.Execute("a\nBxC\nb\nc"), 1);  // "." does not cross a line break
  EXPECT_EQ(m.MatchText(1), "BxC");
  ASSERT_TRUE(m.Create("^b", false, false, false));
  EXPECT_EQ(m.Execute("b\nb"), 1);
  EXPECT_EQ(m.Execute("B"), 0);
  // With one match at most, only a match after a line break tells multiline
  // on from off.
  for (const char* pattern : {"^b", "a$"}) {
    ASSERT_TRUE(m.Create(pattern, true, false, false));
    EXPECT_EQ(m.Execute("a\nb"), 0) << pattern;
    ASSERT_TRUE(m.Create(pattern, true, true, false));
    EXPECT_EQ(m.Execute("a\nb"), 1) << pattern;
  }

  ASSERT_TRUE(m.Create("(\\d+)"));
  EXPECT_EQ(m.Replace("a1b22", "<$1>"), "a<1>b<22>");
  ASSERT_TRUE(m.Create("\\d", true, true, false));
  EXPECT_EQ(m.Replace("a1b2", "#"), "a#b2");
  EXPECT_EQ(m.GetPattern(), "\\d");
}

// The replacement is literal apart from the "$" forms: a backslash is a
// backslash, never the start of an escape.
TEST(RegexMatcher, ReplacementKeepsBackslashes) {
  RegexMatcher m;
  ASSERT_TRUE(m.Create("(b)"));
  struct Case {
    const char* replacement;
    const char* result;
  } cases[] = {
      {"\\n", "a\\nc"},
      {"\\t\\\\", "a\\t\\\\c"},
      {"\\1", "a\\1c"},
      {"[$1|$&]", "a[b|b]c"},
      {"$$", "a$c"},
      {"x\\", "ax\\c"},
      {"$`$'", "aacc"},
      {"$2$0$", "a$2$0$c"},  // no such group: taken as written
      {"${1}$MATCH", "a${1}$MATCHc"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.Replace("abc", c.replacement), c.result) << c.replacement;
}

// "\u" followed by anything but four hexadecimal digits is the letter u.
TEST(RegexMatcher, UEscapeWithoutFourHexDigitsIsTheLetter) {
  RegexMatcher m;
  struct Case {
    const char* pattern;
    const char* text;
    int count;
  } cases[] = {
      {"a\\u1", "au1", 1}, {"a\\u1", "aU1", 0}, {"\\u12g", "u12g", 1},       {"[\\u]", "Xu", 1},
      {"\\u", "ABC", 0},   {"\\u0041", "A", 1}, {"\\\\u0041", "\\u0041", 1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m.Create(c.pattern, false)) << c.pattern;
    EXPECT_EQ(m.Execute(c.text), c.count) << c.pattern << " on " << c.text;
  }
}

TEST(RegexMatcher, FailuresAreResults) {
  RegexMatcher m;
  EXPECT_EQ(m.GetPattern(), "");
  EXPECT_EQ(m.Execute("abc"), 0);  // never created
  EXPECT_EQ(m.Replace("abc", "x"), "abc");
  EXPECT_FALSE(m.Create("(unclosed"));
  EXPECT_EQ(m.GetPattern(), "");
  EXPECT_EQ(m.Execute("(unclosed"), 0);

  // Catastrophic backtracking gives up instead of throwing.
  ASSERT_TRUE(m.Create("(a*)*b"));
  EXPECT_EQ(m.Execute(std::string(5000, 'a')), 0);
  EXPECT_EQ(m.Replace(std::string(40, 'a'), "x"), std::string(40, 'a'));

  // Invalid UTF-8 in the text is repaired, not fatal.
  ASSERT_TRUE(m.Create("b"));
  EXPECT_EQ(m.Execute("a\xFF"
                      "b"),
            1);
}

TEST(RegexMatcher, CopiesShareThePatternButKeepTheirMatches) {
  RegexMatcher m;
  ASSERT_TRUE(m.Create("\\w+"));
  ASSERT_EQ(m.Execute("one two"), 2);
  RegexMatcher copy = m.Clone();
  EXPECT_EQ(copy.MatchText(2), "two");
  EXPECT_EQ(copy.Execute("three"), 1);
  EXPECT_EQ(m.MatchCount(), 2);
  m.Destroy();
  EXPECT_EQ(m.GetPattern(), "");
  EXPECT_EQ(copy.GetPattern(), "\\w+");
}
