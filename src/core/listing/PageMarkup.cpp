/*
 * Reads listing page markup by hand, without a parser: small scanners skip tags and comments,
 * decode character references and read a run of digits, and the exported functions build on them.
 * MarkupOnly blanks script and style contents in place so positions still match the page.
 * PlainText and CollapsedText strip markup and decode references. ShownPrice finds a yen sign and
 * hands the text after it to NumberAt, which reads the digits across inline markup. TagAttribute
 * reads one attribute of a single tag, and no function keeps state between calls.
 */
#include "core/listing/PageMarkup.h"

#include <algorithm>
#include <cstdint>

#include "core/text/TextRoutines.h"

namespace varnel::listing {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// `at` may equal the size, where substr yields an empty view; only past the end would substr
// throw, so the first test guards it.
bool StartsWithAt(std::string_view text, size_t at, std::string_view part) {
  return at <= text.size() && text.substr(at, part.size()) == part;
}

// Decodes the character reference at text[at] ('&') into `out`; returns the
// position behind it, or `at` when it is not one we know.
size_t DecodeReference(std::string_view text, size_t at, std::string& out) {
  // Each named entry includes its ';', so "&amp" without the semicolon is not decoded and its '&'
  // stays as text.
  static constexpr struct {
    std::string_view name, value;
  } kNamed[] = {{"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
                {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}, {"&yen;", "¥"}};
  for (const auto& named : kNamed) {
    if (StartsWithAt(text, at, named.name)) {
      out += named.value;
      return at + named.name.size();
    }
  }
  if (!StartsWithAt(text, at, "&#")) return at;
  size_t i = at + 2;
  // An 'x' or 'X' right after "&#" switches to hexadecimal digits, and letters a-f then count as
  // digits.
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  uint32_t cp = 0;
  size_t digits = 0;
  // At most 8 digits are read, so cp fits in 32 bits (99999999 or 0xFFFFFFFF at most); a ninth
  // digit leaves text[i] a digit, not ';', and the reference is refused.
  for (; i < text.size() && digits < 8; ++i, ++digits) {
    const char c = text[i];
    int v = -1;
    if (IsDigit(c))
      v = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    if (v < 0) break;
    cp = cp * (hex ? 16 : 10) + uint32_t(v);
  }
  // Example: "&#x4E2D;" reads 4 digits, cp 0x4E2D, finds ';' and returns the position behind it.
  // Without a digit or the ';' right behind the digits, `at` comes back and the caller copies '&'
  // as plain text.
  if (digits == 0 || i >= text.size() || text[i] != ';') return at;
  AppendUtf8(out, cp);
  return i + 1;
}

// Used for attribute values: every '&' that starts no known reference is copied unchanged.
std::string DecodeReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      size_t next = DecodeReference(text, i, out);
      if (next != i) {
        i = next;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Where the markup construct at text[at] ('<') ends: behind "-->" for a
// comment, behind '>' for a tag; `at` when '<' starts neither (a lone "<").
// One left open runs to the end of the text.
size_t SkipMarkup(std::string_view text, size_t at) {
  if (StartsWithAt(text, at, "<!--")) {
    size_t end = text.find("-->", at + 4);
    return end == std::string_view::npos ? text.size() : end + 3;
  }
  // A '<' that is the last byte starts nothing.
  if (at + 1 >= text.size()) return at;
  const char next = text[at + 1];
  // Only a letter, '/', '!' or '?' after '<' opens a tag, so "a < b" or "<3" stays text.
  if (!IsAsciiLetter(next) && next != '/' && next != '!' && next != '?') return at;
  size_t end = text.find('>', at + 1);
  return end == std::string_view::npos ? text.size() : end + 1;
}

// Lower-cased name of the tag at text[at] ('<'), without a leading '/'.
std::string TagName(std::string_view text, size_t at) {
  // Reads letters, digits and '-'; for "<!DOCTYPE" or "<?xml" the name comes out empty.
  size_t i = at + 1;
  if (i < text.size() && text[i] == '/') ++i;
  std::string name;
  while (i < text.size() && (IsAsciiLetter(text[i]) || IsDigit(text[i]) || text[i] == '-')) name += text[i++];
  return text::AsciiLower(name);
}

// Elements that end a shown number: a price is written inside one line of
// inline markup.
bool EndsNumber(const std::string& tag) {
  static constexpr std::string_view kBreaking[] = {
      "a",        "address", "article", "aside", "blockquote", "br",    "button", "dd",     "div", "dl",  "dt",
      "fieldset", "figure",  "footer",  "form",  "h1",         "h2",    "h3",     "h4",     "h5",  "h6",  "header",
      "hr",       "img",     "input",   "li",    "main",       "nav",   "ol",     "option", "p",   "pre", "section",
      "select",   "table",   "tbody",   "td",    "textarea",   "tfoot", "th",     "thead",  "tr",  "ul"};
  // Exact comparison, so the caller passes a lower-cased name.
  for (std::string_view b : kBreaking)
    if (tag == b) return true;
  return false;
}

// Markup and blanks that may stand between a yen sign and its number, and
// how far a shown number may reach with the markup between its digits.
constexpr size_t kSignToNumberGap = 400;
constexpr size_t kNumberReach = 2048;

// The number shown from markup[at] on, or empty when text other than markup
// and blanks comes first.
std::string NumberAt(std::string_view markup, size_t at, size_t to) {
  // The window is cut at the nearest of `to`, the end of the markup and kNumberReach bytes past
  // `at`; `to` is reset so the loop keeps inside the cut window.
  markup = markup.substr(0, std::min({to, markup.size(), at + kNumberReach}));
  to = markup.size();
  std::string number;
  bool dot = false;
  size_t i = at;
  while (i < to) {
    const char c = markup[i];
    if (c == '<') {
      const size_t next = SkipMarkup(markup, i);
      if (next == i) break;
      // After the first digit a comment never ends the number but a listed element does, while
      // inline tags such as span are stepped over. Example: "1<!-- -->.<span>74</span>" yields
      // "1.74".
      if (!number.empty() && markup[i + 1] != '!' && EndsNumber(TagName(markup, i))) break;
      i = next;
    } else if (IsDigit(c)) {
      number += c;
      ++i;
    } else if (c == '.' && !number.empty() && !dot) {
      number += c;
      dot = true;
      ++i;
    } else if (number.empty() && IsBlank(c)) {
      ++i;
    } else if (number.empty() && StartsWithAt(markup, i, "&nbsp;")) {
      i += 6;
    } else {
      break;
    }
    // Checked after each step, so a tag that jumps past 400 bytes with no digit yet also gives up.
    if (number.empty() && i - at > kSignToNumberGap) return {};
  }
  // A dot with no digits behind it is dropped: "12." yields "12".
  if (!number.empty() && number.back() == '.') number.pop_back();
  return number;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
  // Zero, surrogate halves and values past U+10FFFF become U+FFFD. Example: 0x4E2D takes the
  // three-byte branch and yields E4 B8 AD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::vector<TextRange> ElementContents(std::string_view page, std::string_view element) {
  std::vector<TextRange> ranges;
  // ASCII lower-casing keeps every byte in place, so positions found in `lower` index the original
  // page.
  const std::string lower = text::AsciiLower(page);
  const std::string open = "<" + text::AsciiLower(element), close = "</" + text::AsciiLower(element);
  size_t at = 0;
  while ((at = lower.find(open, at)) != std::string::npos) {
    const size_t after = at + open.size();
    // The name must be followed by a blank, '>' or '/', so "<scripts" is passed over when looking
    // for "script".
    if (after < lower.size() && !IsBlank(lower[after]) && lower[after] != '>' && lower[after] != '/') {
      at = after;
      continue;
    }
    const size_t openEnd = lower.find('>', after);
    // An opening tag without '>' ends the search; no range is added for it.
    if (openEnd == std::string::npos) break;
    size_t contentEnd = lower.find(close, openEnd + 1);
    if (contentEnd == std::string::npos) contentEnd = lower.size();
    ranges.push_back({openEnd + 1, contentEnd});
    // The next search starts at the closing tag, so "<script" written inside a script's contents
    // is not taken for a new element.
    at = contentEnd;
  }
  return ranges;
}

std::string MarkupOnly(std::string_view page) {
  std::string out(page);
  // Each byte of contents becomes one space, so the result keeps the page's length, and a
  // multi-byte character becomes several spaces.
  for (std::string_view element : {"script", "style"}) {
    for (const TextRange& range : ElementContents(page, element))
      for (size_t i = range.begin; i < range.end; ++i) out[i] = ' ';
  }
  return out;
}

std::string PlainText(std::string_view markup) {
  std::string out;
  out.reserve(markup.size());
  for (size_t i = 0; i < markup.size();) {
    const char c = markup[i];
    // A '<' that starts no markup and a '&' that starts no known reference are copied as they are.
    if (c == '<') {
      const size_t next = SkipMarkup(markup, i);
      if (next != i) {
        i = next;
        continue;
      }
    } else if (c == '&') {
      const size_t next = DecodeReference(markup, i, out);
      if (next != i) {
        i = next;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string TrimBlanks(std::string_view text) {
  // The full-width space (U+3000) is removed only as a whole three-byte sequence, and the loop
  // keeps trimming either end until neither has a blank.
  static constexpr std::string_view kWide = "　";
  for (;;) {
    if (!text.empty() && IsBlank(text.front()))
      text.remove_prefix(1);
    else if (text.starts_with(kWide))
      text.remove_prefix(kWide.size());
    else if (!text.empty() && IsBlank(text.back()))
      text.remove_suffix(1);
    else if (text.ends_with(kWide))
      text.remove_suffix(kWide.size());
    else
      return std::string(text);
  }
}

std::string CollapsedText(std::string_view markup) {
  const std::string plain = PlainText(markup);
  std::string out;
  bool blank = false;
  for (char c : plain) {
    // A run of blanks turns into one space only when a further character follows and out is not
    // empty, so blanks at either end never reach `out`; TrimBlanks then removes full-width spaces,
    // which IsBlank does not cover.
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return TrimBlanks(out);
}

std::string ShownPrice(std::string_view markup, size_t from, size_t to) {
  static constexpr std::string_view kSigns[] = {"¥", "￥", "&yen;"};
  to = std::min(to, markup.size());
  for (size_t i = from; i < to; ++i) {
    // Every sign begins with '\xC2', '\xEF' or '&'.
    const char c = markup[i];
    if (c != '\xC2' && c != '\xEF' && c != '&') continue;
    for (std::string_view sign : kSigns) {
      if (!StartsWithAt(markup, i, sign)) continue;
      std::string number = NumberAt(markup, i + sign.size(), to);
      // A sign with no number close enough is passed over, and the scan goes on at the next byte.
      if (!number.empty()) return number;
      // Only one sign can start at a given byte, so the other signs are not tried.
      break;
    }
  }
  return {};
}

std::string TagAttribute(std::string_view markup, size_t tagStart, std::string_view name) {
  // Empty unless `tagStart` points at a '<'.
  if (tagStart >= markup.size() || markup[tagStart] != '<') return {};
  size_t i = tagStart + 1;
  while (i < markup.size() && !IsBlank(markup[i]) && markup[i] != '>') ++i;  // the tag name
  const std::string wanted = text::AsciiLower(name);
  while (i < markup.size() && markup[i] != '>') {
    // Blanks and '/' between attributes are stepped over, so "<img src=x />" is read.
    if (IsBlank(markup[i]) || markup[i] == '/') {
      ++i;
      continue;
    }
    const size_t nameStart = i;
    while (i < markup.size() && !IsBlank(markup[i]) && markup[i] != '=' && markup[i] != '>') ++i;
    const std::string attribute = text::AsciiLower(markup.substr(nameStart, i - nameStart));
    while (i < markup.size() && IsBlank(markup[i])) ++i;
    std::string_view value;
    // An attribute without '=' keeps an empty value, so a bare "disabled" gives the same empty
    // result as an absent one.
    if (i < markup.size() && markup[i] == '=') {
      ++i;
      while (i < markup.size() && IsBlank(markup[i])) ++i;
      if (i < markup.size() && (markup[i] == '"' || markup[i] == '\'')) {
        const char quote = markup[i++];
        size_t end = markup.find(quote, i);
        // An unclosed quote runs to the end; i then lies past the size and the loop stops.
        if (end == std::string_view::npos) end = markup.size();
        value = markup.substr(i, end - i);
        i = end + 1;
      } else {
        const size_t valueStart = i;
        while (i < markup.size() && !IsBlank(markup[i]) && markup[i] != '>') ++i;
        value = markup.substr(valueStart, i - valueStart);
      }
    }
    // The first attribute with the name wins, its references decoded: "a&amp;b" yields "a&b".
    if (attribute == wanted) return DecodeReferences(value);
  }
  return {};
}

}  // namespace varnel::listing
