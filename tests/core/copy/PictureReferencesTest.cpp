// The one rebuild of a description's picture references against the
// replacements one picture at a time, through the whole text, that it stands
// for: the same text and the same second-pass addresses on every text it
// calls exact.

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "core/copy/Description.h"
#include "core/copy/PictureReferences.h"
#include "core/pathdoc/RegexMatcher.h"
#include "core/text/Gbk.h"

namespace varnel::copy {
namespace {

std::vector<std::string> Addresses(std::string_view pattern, std::string_view lead, const std::string& text) {
  pathdoc::RegexMatcher matcher;
  matcher.Create(pattern);
  const int n = matcher.ExecuteWhereBegins(text, lead);
  std::vector<std::string> found;
  for (int i = 1; i <= n; ++i) found.push_back(matcher.SubMatchText(i, 1));
  return found;
}

// What a pass does with its k-th picture (counted over both passes): keep the
// remote address, empty it, or point it at a local file.
using Decide = std::function<std::optional<std::string>(const std::string& address, int k)>;

struct Outcome {
  std::string text;
  std::vector<std::string> second;  // the second pass's addresses
};

Outcome OneAtATime(std::string text, const Decide& decide) {
  Outcome out;
  int k = 0;
  auto pass = [&](const std::vector<std::string>& addresses) {
    for (const std::string& a : addresses)
      if (const auto with = decide(a, k++)) text = ReplaceAllNoCase(text, "\"http://" + a + "\"", "\"" + *with + "\"");
  };
  pass(Addresses(kImagePattern, "<IMG ", text));
  out.second = Addresses(kBackgroundPattern, "bac", text);
  pass(out.second);
  out.text = text;
  return out;
}

// nullopt when the rewrite calls the text inexact.
std::optional<Outcome> Rebuilt(const std::string& text, const Decide& decide) {
  const DescriptionAddresses found{Addresses(kImagePattern, "<IMG ", text), Addresses(kBackgroundPattern, "bac", text),
                                   text::IsValidUtf8(text)};
  ReferenceRewrite rewrite(text, found);
  if (!rewrite.Exact()) return std::nullopt;
  Outcome out;
  int k = 0;
  auto pass = [&](const std::vector<std::string>& addresses) {
    for (const std::string& a : addresses)
      if (const auto with = decide(a, k++)) rewrite.Replace(a, *with);
  };
  pass(found.images);
  out.text = text;
  if (!rewrite.SecondPassKnown()) {
    // The first pass rebuilt, the second one replaced one at a time.
    rewrite.ApplyTo(out.text);
    out.second = Addresses(kBackgroundPattern, "bac", out.text);
    for (const std::string& a : out.second)
      if (const auto with = decide(a, k++))
        out.text = ReplaceAllNoCase(out.text, "\"http://" + a + "\"", "\"" + *with + "\"");
    return out;
  }
  out.second = rewrite.BackgroundsLeft(found);
  pass(out.second);
  rewrite.ApplyTo(out.text);
  return out;
}

// Local files longer and shorter than the addresses, and emptied references.
std::optional<std::string> ByAddress(const std::string& a, int) {
  if (a.find("gone") != std::string::npos) return std::string();
  if (a.find("kept") != std::string::npos) return std::nullopt;
  return "file:///pictures/" + std::string(a.size() % 3 == 0 ? 40 : 1, 'f') + ".jpg";
}

TEST(ReferenceRewrite, GivesTheTextOfTheReplacementsOneAtATime) {
  const std::string cases[] = {
      // An address that begins another one changes only its own reference.
      R"(<p><IMG src=""http://h/p.jpg""><IMG src=""http://h/p.jpg.png""></p>)",
      // Case is ignored; the first picture's file wins for both.
      R"(<IMG src=""http://H/A.jpg""><IMG src=""http://h/a.jpg""> <a href=""http://h/a.jpg"">)",
      // A background that the first pass replaced is not found by the second.
      R"(<IMG src=""http://h/b.jpg""><td background=""http://h/b.jpg""><td background=""http://h/c.jpg"">)",
      // A kept picture leaves its background to the second pass.
      R"(<IMG src=""http://h/kept.jpg""><td background=""http://h/kept.jpg"">)",
      // Emptied, shortened and lengthened references side by side.
      R"(<IMG src=""http://h/gone.jpg""><IMG src=""http://h/a-very-long-address/x.jpg""><IMG src=""http://h/s.jpg"">)",
      R"(<IMG src=""http://h/gone.jpg"">""http://h/gone.jpg""""http://h/gone.jpg"")",
      // A replaced address that holds a background attribute's lead.
      R"(<IMG src=""http://h/a.pngbackground=""http://x""bac<img background=""http://y"">)",
      // References with nothing after them, or no closing quote.
      R"(<IMG src=""http://h/x.jpg"">tail ""http://h/x.jpg)",
      "",
      "no pictures at all",
  };
  for (const std::string& text : cases) {
    const auto rebuilt = Rebuilt(text, ByAddress);
    ASSERT_TRUE(rebuilt) << text;
    const Outcome expected = OneAtATime(text, ByAddress);
    EXPECT_EQ(rebuilt->text, expected.text) << text;
    EXPECT_EQ(rebuilt->second, expected.second) << text;
  }
}

TEST(ReferenceRewrite, LeavesToTheReplacementsTextItCannotRebuildExactly) {
  const std::string inexact[] = {
      // A lone quote: references could share it.
      R"(<IMG src="http://h/a.jpg"http://h/a.jpg">)",
      // Bytes that are no UTF-8 are matched in a repaired copy.
      "<IMG src=\"\"http://h/\xff.jpg\"\">",
      // A run of three quotes.
      R"(<IMG src="""http://h/a.jpg""">)",
  };
  for (const std::string& text : inexact) EXPECT_FALSE(Rebuilt(text, ByAddress)) << text;
}

// Random texts of the pieces that matter; every one the rewrite takes must
// come out as the replacements one at a time make it.
TEST(ReferenceRewrite, AgreesOnRandomTexts) {
  const std::string pieces[] = {
      "http://h/a.jpgbackground=",
      "http://h/a.jpg.pngbackground=",
      "<IMG src=",
      "<img ",
      "\"\"",
      "\"",
      "http://h/a.jpg",
      "HTTP://H/A.JPG",
      "http://h/a.jpg.png",
      "http://h/gone",
      "http://h/kept",
      "background=",
      "bac",
      "kground=",
      ">",
      "\r",
      " ",
      "x",
      "http://",
      "\"\"\"\"",
  };
  std::mt19937 random(25);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1), length(1, 24), choice(0, 3);
  int exact = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    std::vector<std::optional<std::string>> choices;
    for (int i = 0; i < 16; ++i) {
      const size_t c = choice(random);
      choices.push_back(c == 0   ? std::nullopt
                        : c == 1 ? std::optional<std::string>("")
                                 : std::optional<std::string>("file:///p/" + std::string(c * 9, 'f') + ".jpg"));
    }
    const Decide decide = [&](const std::string&, int k) { return choices[static_cast<size_t>(k) % choices.size()]; };
    const auto rebuilt = Rebuilt(text, decide);
    if (!rebuilt) continue;
    ++exact;
    const Outcome expected = OneAtATime(text, decide);
    ASSERT_EQ(rebuilt->text, expected.text) << text;
    ASSERT_EQ(rebuilt->second, expected.second) << text;
  }
  // Most texts have lone quotes; enough must remain to prove anything.
  EXPECT_GT(exact, 2000);
}

}  // namespace
}  // namespace varnel::copy
