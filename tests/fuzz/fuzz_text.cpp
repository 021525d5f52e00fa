// Feeds arbitrary bytes to the text routines that scan for markers and convert
// between GBK and UTF-8. The input is split at the first two 0x01 bytes into
// text, before-marker and after-marker.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/Gbk.h"
#include "core/text/TextRoutines.h"

using namespace varnel::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t a = input.find('\x01');
  size_t b = a == std::string_view::npos ? a : input.find('\x01', a + 1);
  std::string_view text = input.substr(0, a);
  std::string_view before = a == std::string_view::npos ? "" : input.substr(a + 1, b - a - 1);
  std::string_view after = b == std::string_view::npos ? "" : input.substr(b + 1);

  std::string page = PageText(input);
  std::string between = TextBetween(page, before, after);
  if (between.size() > page.size()) __builtin_trap();
  std::string slice = SliceBetween(text, before, after);
  if (slice.size() > text.size()) __builtin_trap();
  TextBefore(text, before);
  TextAfterLast(text, after);
  std::string utf8 = GbkToUtf8(input);
  if (SanitizeUtf8(utf8) != utf8) __builtin_trap();
  if (IsValidUtf8(input) != (SanitizeUtf8(input) == input)) __builtin_trap();
  Utf8ToGbk(SanitizeUtf8(input));
  // Converted in its own buffer, any input gives what the copying conversion
  // gives.
  if (Utf8ToGbkInPlace(std::string(input)) != Utf8ToGbk(input)) __builtin_trap();
  Utf8ToUtf16Le(input);
  Trim(text);
  NumberValue(text);
  IntegerValue(text);
  SniffImageType(input);
  PercentEncodeGbk(text.substr(0, 256));
  return 0;
}
