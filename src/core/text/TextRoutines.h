#pragma once
// The shared text routines. Every text is UTF-8; searches work on bytes, which
// in UTF-8 can never start inside a character. Letter case folds for ASCII only.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/Gbk.h"

namespace varnel::text {

// ASCII spaces and full-width spaces ("　") removed at both ends; tabs and
// line breaks stay.
std::string Trim(std::string_view text);

// The decimal number the text begins with (after leading blanks), 0 when it
// begins with none; a magnitude of at most 1e-7 counts as 0.
double NumberValue(std::string_view text);
// The integer the text begins with (after leading blanks), 0 when none.
long long IntegerValue(std::string_view text);

// Case-sensitive slice: with `after` empty, the text after the first `before`;
// with `before` empty, the text before the first `after`; with both, the text
// between them. Empty when a needed marker is absent.
std::string SliceBetween(std::string_view text, std::string_view before, std::string_view after);

// Case-insensitive slice used on pages: "#引号" in a marker stands for a double
// quote; an empty `before` matches at the start of a non-empty text; an empty
// `after` always gives empty text.
std::string TextBetween(std::string_view text, std::string_view before, std::string_view after);

// Page bytes to text: NUL bytes become blanks, then the bytes are read in the
// charset the page declares (meta tag or XML declaration); a page that declares
// none is GBK, unless its bytes are plainly UTF-8 (valid, with Chinese text in
// three-byte sequences).
std::string PageText(std::string_view bytes);
// The charset a page or XML document declares, lower-cased; empty when none.
std::string DeclaredCharset(std::string_view bytes);

// Text before the first `separator` (case-sensitive); empty when absent.
std::string TextBefore(std::string_view text, std::string_view separator);
// Text after the last `separator`; empty when absent.
std::string TextAfterLast(std::string_view text, std::string_view separator);

// Local date and time as "2015年9月24日6时15分18秒", dropping trailing zero fields.
std::string LogTimestamp();
// The same for a given local broken-down time (year, month 1-12, day, h, m, s).
std::string LogTimestampOf(int year, int month, int day, int hour, int minute, int second);

// Seconds (or milliseconds) from 1970-01-01 08:00:00 to now, both read as local
// clock values, as decimal text.
std::string UnixTimeText(bool milliseconds);
// The same for given local clock values (ms 0..999).
std::string UnixTimeTextOf(int year, int month, int day, int hour, int minute, int second, int millis,
                           bool milliseconds);

// MD5 of the text's GBK bytes as 32 lower-case hex digits; Md5Text16 is
// characters 9 to 24 of it.
std::string Md5Text32(std::string_view text);
std::string Md5Text16(std::string_view text);

// Each byte of the text's GBK form as "%XX" (upper-case hex).
std::string PercentEncodeGbk(std::string_view text);

// The file extension for downloaded picture bytes ("jpg", "png", ... or the
// first hex characters followed by ".JPG" for an unknown type).
std::string SniffImageType(std::string_view data);

// ASCII-only lower-casing, used for case-insensitive byte searches.
std::string AsciiLower(std::string_view text);
// Case-insensitive (ASCII) search; npos when absent.
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);
// The first position at or after `from` of any of `bytes` (at most eight
// byte values) in `text`; npos when there is none. Reads sixteen bytes at a
// time: it runs over descriptions of megabytes.
size_t FindAnyByte(std::string_view text, std::string_view bytes, size_t from = 0);
// Replaces every occurrence of `find` (case-sensitive, non-overlapping, left to right).
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with);
// ReplaceAll on `text` itself: a text without `find` is left as it is, with
// no copy made; `scratch` holds the new text while it is built, and keeps its
// room for the next call.
void ReplaceAllIn(std::string& text, std::string_view find, std::string_view with, std::string& scratch);

}  // namespace varnel::text
