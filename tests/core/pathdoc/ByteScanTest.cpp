// The block scanners of the markup reader against plain byte-by-byte
// definitions, on texts whose interesting bytes fall on every side of the
// 64-byte block edges.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/pathdoc/ByteScan.h"
#include "core/text/Gbk.h"

namespace scan = varnel::pathdoc::scan;

namespace {

// Random texts built from pieces that matter to the scanners: "<", quotes,
// "@", "!", valid UTF-8 of every length, and the invalid or range-limited
// sequences (overlong, surrogate, past U+10FFFF, cut off, stray).
std::vector<std::string> Texts() {
  const std::vector<std::string> pieces = {"<",
                                           "\"",
                                           "@",
                                           "!",
                                           "a",
                                           " ",
                                           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                                           "中",
                                           "\xC2\xA9",
                                           "\xDF\xBF",
                                           "\xEF\xBF\xBD",
                                           "\xE1\x80\x80",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\xE0\xA0\x80",
                                           "\xED\x9F\xBF",
                                           "\xE0\x9F\xBF",
                                           "\xED\xA0\x80",
                                           "\xF0\x8F\xBF\xBF",
                                           "\xF4\x90\x80\x80",
                                           "\xC0\x80",
                                           "\xC1\xBF",
                                           "\xF5\x80\x80\x80",
                                           "\xFF",
                                           "\x80",
                                           "\xBF",
                                           "\xE4\xB8",
                                           "\xC2"};
  std::mt19937 rng(7);
  std::vector<std::string> texts = {""};
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int count = static_cast<int>(rng() % 60);
    // Mostly valid text, so that a single fault decides the verdict.
    const size_t limit = rng() % 4 == 0 ? pieces.size() : 16;
    for (int k = 0; k < count; ++k) text += pieces[rng() % limit];
    texts.push_back(text);
  }
  return texts;
}

std::vector<std::string> PiecesOf(std::string_view text, bool quoteAware, bool blocks) {
  std::vector<std::string> pieces;
  auto keep = [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  };
  if (blocks)
    scan::ForEachTagPiece(text, quoteAware, keep);
  else
    scan::ForEachPiece(text, '<', quoteAware, keep);
  return pieces;
}

}  // namespace

TEST(ByteScan, SurveyAgreesWithByteByByteAnswers) {
  size_t valid = 0;
  for (const std::string& text : Texts()) {
    const scan::TextSurvey survey = scan::SurveyText(text);
    const bool isValid = varnel::text::SanitizeUtf8(text) == text;
    valid += isValid;
    ASSERT_EQ(scan::IsValidUtf8(text), isValid) << text;
    ASSERT_EQ(survey.validUtf8, isValid) << text;
    ASSERT_EQ(survey.lessThan, scan::CountByte(text, '<')) << text;
    ASSERT_EQ(survey.hasAt, text.find('@') != std::string::npos) << text;
    ASSERT_EQ(survey.hasBang, text.find('!') != std::string::npos) << text;
  }
  // Both verdicts are well represented.
  EXPECT_GT(valid, 5000u);
  EXPECT_LT(valid, 17500u);
}

TEST(ByteScan, TagPiecesAreTheSplitAtLessThanOutsideQuotes) {
  for (const std::string& text : Texts()) {
    for (bool quoteAware : {true, false}) {
      ASSERT_EQ(PiecesOf(text, quoteAware, true), PiecesOf(text, quoteAware, false)) << text;
    }
  }
  // A quote opened in one block and closed in a later one.
  const std::string long_quote = "<a t=\"" + std::string(150, '<') + "\">x<b/>";
  EXPECT_EQ(PiecesOf(long_quote, true, true),
            (std::vector<std::string>{"", "a t=\"" + std::string(150, '<') + "\">x", "b/>"}));
}
