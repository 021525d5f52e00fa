#pragma once
// Text helpers of market-sim: GBK at the edge (pages are sent as the
// marketplace sends them), percent-encoding, HMAC-SHA1.

#include <string>

namespace marketsim {

// UTF-8 to GBK; a character GBK cannot hold becomes "?".
std::string Utf8ToGbk(const std::string &utf8);
// Every byte as "%XX" (upper-case hex).
std::string PercentEncodeBytes(const std::string &bytes);
// Decodes "%XX" escapes; "+" stays as it is.
std::string PercentDecode(const std::string &text);
// HMAC-SHA1 as 40 lower-case hexadecimal digits.
std::string HmacSha1Hex(const std::string &key, const std::string &message);

}  // namespace marketsim
