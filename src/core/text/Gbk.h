#pragma once
// Conversions at the edges: text inside the program is UTF-8, the outside
// world (list files, options file, Taobao package, most pages) holds GBK.

#include <string>
#include <string_view>

namespace varnel::text {

// Raw bytes as they come from a file or the network (binary-safe).
using Bytes = std::string;

// UTF-8 to GBK; a character GBK cannot hold becomes "?".
Bytes Utf8ToGbk(std::string_view utf8);
// The same, converted in the text's own buffer (GBK takes no more bytes than
// UTF-8), which becomes the result.
Bytes Utf8ToGbkInPlace(std::string&& utf8);
// GBK to UTF-8; a byte sequence that is not GBK becomes U+FFFD, never a crash.
std::string GbkToUtf8(std::string_view gbk);
// Bytes in the named charset (as a page or XML declaration names it) to UTF-8.
// Unknown charset names are read as GBK.
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);
// UTF-8 to UTF-16LE bytes (no byte-order mark).
Bytes Utf8ToUtf16Le(std::string_view utf8);
// Repairs invalid UTF-8 (each bad byte becomes U+FFFD).
std::string SanitizeUtf8(std::string_view bytes);
// True when `bytes` is valid UTF-8, so that SanitizeUtf8 would give it back
// unchanged (and a caller may use it without the copy).
bool IsValidUtf8(std::string_view bytes);

// Where a place in a converted text came from: the offset in the input of the
// character that starts at `offset` of GbkToUtf8(gbk), respectively of
// SanitizeUtf8(bytes) (the character that holds it when `offset` falls inside
// one; the input's size at or past the end). For pointing at a problem in
// bytes as they were received.
size_t GbkOffsetOf(std::string_view gbk, size_t offset);
size_t RawOffsetOfSanitized(std::string_view bytes, size_t offset);

}  // namespace varnel::text
