// The one rebuild of a description's picture references against the
// replacements one picture at a time through the whole text that it stands
// for: on every text it calls exact, the same text and the same addresses for
// the second pass. The first input byte chooses what each picture becomes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/copy/Description.h"
#include "core/copy/PictureReferences.h"
#include "core/pathdoc/RegexMatcher.h"
#include "core/text/Gbk.h"

namespace {

using varnel::copy::kBackgroundPattern;
using varnel::copy::kImagePattern;

std::vector<std::string> Addresses(std::string_view pattern, std::string_view lead, const std::string& text) {
  varnel::pathdoc::RegexMatcher matcher;
  matcher.Create(pattern);
  const int n = matcher.ExecuteWhereBegins(text, lead);
  std::vector<std::string> found;
  for (int i = 1; i <= n; ++i) found.push_back(matcher.SubMatchText(i, 1));
  return found;
}

// Picture k is kept, emptied, or pointed at a short or a long local file.
std::optional<std::string> Choice(unsigned choices, int k) {
  switch ((choices >> ((k % 4) * 2)) & 3) {
    case 0:
      return std::nullopt;
    case 1:
      return std::string();
    case 2:
      return std::string("file:///p/a.jpg");
    default:
      return "file:///p/" + std::string(60, 'f') + ".jpg";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const unsigned choices = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const varnel::copy::DescriptionAddresses found{Addresses(kImagePattern, "<IMG ", text),
                                                 Addresses(kBackgroundPattern, "bac", text),
                                                 varnel::text::IsValidUtf8(text)};
  varnel::copy::ReferenceRewrite rewrite(text, found);
  if (!rewrite.Exact()) return 0;
  int k = 0;
  for (const std::string& a : found.images)
    if (const auto with = Choice(choices, k++)) rewrite.Replace(a, *with);
  std::string rebuilt = text;
  std::vector<std::string> second;
  if (rewrite.SecondPassKnown()) {
    second = rewrite.BackgroundsLeft(found);
    for (const std::string& a : second)
      if (const auto with = Choice(choices, k++)) rewrite.Replace(a, *with);
    rewrite.ApplyTo(rebuilt);
  } else {
    // The first pass rebuilt, the second one replaced one at a time.
    rewrite.ApplyTo(rebuilt);
    second = Addresses(kBackgroundPattern, "bac", rebuilt);
    for (const std::string& a : second)
      if (const auto with = Choice(choices, k++))
        rebuilt = varnel::copy::ReplaceAllNoCase(rebuilt, "\"http://" + a + "\"", "\"" + *with + "\"");
  }

  std::string expected = text;
  k = 0;
  for (const std::string& a : Addresses(kImagePattern, "<IMG ", expected))
    if (const auto with = Choice(choices, k++))
      expected = varnel::copy::ReplaceAllNoCase(expected, "\"http://" + a + "\"", "\"" + *with + "\"");
  if (Addresses(kBackgroundPattern, "bac", expected) != second) __builtin_trap();
  for (const std::string& a : second)
    if (const auto with = Choice(choices, k++))
      expected = varnel::copy::ReplaceAllNoCase(expected, "\"http://" + a + "\"", "\"" + *with + "\"");
  if (rebuilt != expected) __builtin_trap();
  return 0;
}
