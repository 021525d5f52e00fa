#include <gtest/gtest.h>

#include <string>

#include "core/pathdoc/PageSearch.h"

using varnel::pathdoc::PageSearch;
using varnel::pathdoc::SearchMatch;
using varnel::pathdoc::SearchOutcome;

// Letters in either case, "." across line breaks, and a start offset that
// still lets the text before it count for "\b".
TEST(PageSearch, SearchesFromAnOffset) {
  const PageSearch search("<a href=\"(.*?)\">(.*?)</A>");
  ASSERT_TRUE(search.IsValid());
  const std::string page = "<A HREF=\"x\">one\ntwo</a> <a href=\"y\">3</a>";
  SearchMatch match;
  ASSERT_EQ(search.Search(page, 0, match), SearchOutcome::Found);
  EXPECT_EQ(match.groups, (std::vector<std::string>{"x", "one\ntwo"}));
  EXPECT_EQ(match.end, page.find(' ', 10));
  ASSERT_EQ(search.Search(page, match.end, match), SearchOutcome::Found);
  EXPECT_EQ(match.groups, (std::vector<std::string>{"y", "3"}));
  EXPECT_EQ(search.Search(page, match.end, match), SearchOutcome::NotFound);
  EXPECT_EQ(search.Search(page, page.size() + 1, match), SearchOutcome::NotFound);

  const PageSearch word("\\bb");
  EXPECT_EQ(word.Search("ab b", 1, match), SearchOutcome::Found);
  EXPECT_EQ(match.end, 4u);
}

TEST(PageSearch, ReplacementIsLiteral) {
  const PageSearch search("h(r)ef");
  EXPECT_EQ(search.ReplaceAll("HREF href x", "$1\\n$&").value(), "$1\\n$& $1\\n$& x");
  EXPECT_EQ(search.ReplaceAll("none", "y").value(), "none");
}

// Nothing throws: a pattern that does not compile finds nothing and changes
// nothing; a search that gives up says so.
TEST(PageSearch, FailuresAreResults) {
  const PageSearch broken("(unclosed");
  EXPECT_FALSE(broken.IsValid());
  SearchMatch match;
  EXPECT_EQ(broken.Search("(unclosed", 0, match), SearchOutcome::NotFound);
  EXPECT_EQ(broken.ReplaceAll("(unclosed", "x").value(), "(unclosed");

  const PageSearch runaway("(a*)*b");
  const std::string as(5000, 'a');
  EXPECT_EQ(runaway.Search(as, 0, match), SearchOutcome::GaveUp);
  EXPECT_TRUE(match.groups.empty());
  EXPECT_FALSE(runaway.ReplaceAll(as, "x").has_value());
}
