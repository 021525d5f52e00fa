// The one-scan description cleaning against the thirteen replace-all passes
// it stands for: any input must give the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "copy/CleaningScan.h"
#include "text/TextRoutines.h"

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
  if (varnel::copy::RunCleaningSteps(input) != CleanStepByStep(input)) __builtin_trap();
  return 0;
}
