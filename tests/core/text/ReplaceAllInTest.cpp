// Replacing in place gives what ReplaceAll gives, in every shape of change.

#include <gtest/gtest.h>

#include <string>

#include "core/text/TextRoutines.h"

namespace varnel::text {
namespace {

TEST(ReplaceAllIn, GivesWhatReplaceAllGives) {
  struct Case {
    std::string text, find, with;
  } cases[] = {
      {"a,b,c", ",", "，"},               // grows
      {"&quot;x&quot;", "&quot;", "\""},  // shrinks
      {"https://a https://b", "https://", "http://"},
      {"abab", "ab", "ba"},  // same size
      {"aaa", "aa", "b"},    // overlapping occurrences: left to right
      {"no hit here", "zz", "y"},
      {"line\nline\n", "\n", ""},
      {"", "x", "y"},
      {"keep", "", "y"},  // nothing to find
  };
  std::string scratch;
  for (const Case& c : cases) {
    std::string text = c.text;
    ReplaceAllIn(text, c.find, c.with, scratch);
    EXPECT_EQ(text, ReplaceAll(c.text, c.find, c.with)) << c.text << " / " << c.find;
  }
}

}  // namespace
}  // namespace varnel::text
