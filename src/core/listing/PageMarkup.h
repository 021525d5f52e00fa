#pragma once
// Reading what a page shows, whatever its layout: the markup without its
// scripts, text without markup, and the prices the page shows after a yen sign.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::listing {

// A stretch of a page: [begin, end).
struct TextRange {
  size_t begin = 0, end = 0;
};

// The contents of every `element` element ("script", "style") of the page, in
// page order; an element left open runs to the end of the page.
std::vector<TextRange> ElementContents(std::string_view page, std::string_view element);

// Appends a code point as UTF-8 (U+FFFD for one that is not a character).
void AppendUtf8(std::string& out, uint32_t codePoint);

// The page with the contents of its script and style elements blanked out, so
// that positions stay those of the page and searches see only the markup.
std::string MarkupOnly(std::string_view page);

// Text without tags and comments, with the usual character references decoded
// ("&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&nbsp;", "&yen;", "&#NNN;" and
// "&#xHH;"); blanks are kept as they are.
std::string PlainText(std::string_view markup);

// The text without blanks, line breaks and full-width spaces at either end.
std::string TrimBlanks(std::string_view text);

// PlainText with every run of blanks and line breaks made one blank, trimmed.
std::string CollapsedText(std::string_view markup);

// The first price shown in markup[from, to): the number after a yen sign ("¥",
// "￥" or "&yen;"), with the markup between its digits removed (the
// marketplace's script-drawn pages split "1.74" into "1" and ".74" across
// comment nodes and spans). Markup and blanks may stand between the sign and
// the number; once its digits begin, a blank or an element that is not
// inline (a div, a list item, a link, a line break...) ends it. A sign
// followed by no number is passed over. Empty when none is shown.
std::string ShownPrice(std::string_view markup, size_t from = 0, size_t to = std::string_view::npos);

// The value of attribute `name` (ASCII letter case ignored) in the tag that
// starts at `tagStart` ("<a href=... title=...>"), entities decoded; empty when
// the tag has no such attribute.
std::string TagAttribute(std::string_view markup, size_t tagStart, std::string_view name);

}  // namespace varnel::listing
