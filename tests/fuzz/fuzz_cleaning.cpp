// The one-scan description cleaning against the thirteen replace-all passes
// it stands for: any input must give the same text, cleaned into a copy or
// where it lies. And the picture patterns
// tried only where their lead stands against a run over the whole text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/copy/CleaningScan.h"
#include "core/copy/Description.h"
#include "core/pathdoc/RegexMatcher.h"
#include "core/text/TextRoutines.h"

namespace {

std::string CleanStepByStep(std::string_view details) {
  std::string text(details);
  const std::string_view steps[][2] = {
      {"&quot;", "\""},         {",", "，"},          {"&lt;", "<"},        {"&gt;", ">"},
      {"&amp;nbsp;", " "},      {"&amp;ldquo;", "“"}, {"&amp;rdquo;", "”"}, {"&amp;hellip;", "…"},
      {"&amp;mdash;", "—"},     {"\n", ""},           {"\"", "\"\""},       {"_.webp", ""},
      {"https://", "http://"},
  };
  for (const auto& step : steps) text = varnel::text::ReplaceAll(text, step[0], step[1]);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = varnel::copy::RunCleaningSteps(input);
  if (cleaned != CleanStepByStep(input)) __builtin_trap();
  // In place, where the text lies in a reply with no room before it: the
  // buffer must end up holding the same text.
  std::string buffer = "<d>" + std::string(input) + "</d>";
  varnel::copy::RunCleaningStepsInPlace(buffer, 3, input.size());
  if (buffer != cleaned) __builtin_trap();
  // Both ways are quadratic on a text of leads without matches; short texts
  // keep every run quick.
  if (cleaned.size() > 4096) return 0;
  const std::pair<std::string_view, std::string_view> patterns[] = {{varnel::copy::kImagePattern, "<IMG "},
                                                                    {varnel::copy::kBackgroundPattern, "bac"}};
  for (const auto& [pattern, lead] : patterns) {
    varnel::pathdoc::RegexMatcher whole, led;
    whole.Create(pattern);
    led.Create(pattern);
    const int n = whole.Execute(cleaned);
    if (led.ExecuteWhereBegins(cleaned, lead) != n) __builtin_trap();
    for (int i = 1; i <= n; ++i)
      if (led.MatchText(i) != whole.MatchText(i) || led.SubMatchText(i, 1) != whole.SubMatchText(i, 1))
        __builtin_trap();
  }
  return 0;
}
