#include "core/copy/PictureSources.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/text/TextRoutines.h"

namespace varnel::copy {
namespace {

// What a byte is to the tag reader, one lookup for each byte of a tag: a
// description holds tens of thousands of tags.
enum ByteClass : std::uint8_t { kBlank = 1, kSlash = 2, kClose = 4, kEquals = 8 };
constexpr std::array<std::uint8_t, 256> ByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (const char c : std::string_view(" \t\r\n\f")) classes[static_cast<unsigned char>(c)] = kBlank;
  classes['/'] = kSlash;
  classes['>'] = kClose;
  classes['='] = kEquals;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kByteClasses = ByteClasses();

bool Is(char c, unsigned classes) { return (kByteClasses[static_cast<unsigned char>(c)] & classes) != 0; }
bool IsBlank(char c) { return Is(c, kBlank); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The attributes whose value a browser loads as a picture.
bool IsPictureAttribute(std::string_view name) {
  // Compared in place: a description holds tens of thousands of attributes.
  auto is = [name](std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (size_t k = 0; k < name.size(); ++k)
      if ((IsLetter(name[k]) ? static_cast<char>(name[k] | 0x20) : name[k]) != lower[k]) return false;
    return true;
  };
  return is("src") || is("lowsrc") || is("dynsrc") || is("background");
}

// True when "url" in any letter case stands right before `paren`: a byte
// with the case bit set is "u", "r" or "l" only when it is that letter.
bool IsUrlBefore(std::string_view text, size_t paren) {
  return (text[paren - 3] | 0x20) == 'u' && (text[paren - 2] | 0x20) == 'r' && (text[paren - 1] | 0x20) == 'l';
}

// A part of the text to be emptied, and the quotes to put in its place when
// the value had none (an empty unquoted value would take the next attribute
// as its own).
struct Cut {
  size_t begin, end;
  bool addQuotes;
};

// Each CSS url(...) in an attribute value [begin, end) whose address is not
// a web address.
// Found by their "(": most values (styles of margins, fonts and colours) hold
// none, and the "url" before one is three bytes to compare.
void CutStyleUrls(std::string_view text, size_t begin, size_t end, std::vector<Cut>& cuts) {
  const std::string_view value = text.substr(0, end);
  for (size_t paren = value.find('(', begin); paren != std::string_view::npos; paren = value.find('(', paren + 1)) {
    if (paren < begin + 3 || !IsUrlBefore(value, paren)) continue;
    const size_t open = paren + 1;
    size_t close = text.find(')', open);
    if (close == std::string_view::npos || close > end) close = end;
    std::string_view address = TrimBlanks(text.substr(open, close - open));
    if (address.size() >= 2 && (address.front() == '\'' || address.front() == '"') && address.back() == address.front())
      address = TrimBlanks(address.substr(1, address.size() - 2));
    if (!address.empty() && !IsWebPictureSource(address)) cuts.push_back({open, close, false});
  }
}

// Reads one tag that starts at `lt` (a "<" before a letter) and notes the
// values to empty; returns the position after the tag.
size_t ScanTag(std::string_view text, size_t lt, std::vector<Cut>& cuts) {
  const size_t n = text.size();
  size_t pos = lt + 1;
  while (pos < n && !Is(text[pos], kBlank | kSlash | kClose)) ++pos;  // the tag name
  for (;;) {
    while (pos < n && Is(text[pos], kBlank | kSlash)) ++pos;
    if (pos >= n) return n;
    if (text[pos] == '>') return pos + 1;
    const size_t nameBegin = pos;
    ++pos;  // a name's first character may be anything, even "="
    while (pos < n && !Is(text[pos], kBlank | kSlash | kClose | kEquals)) ++pos;
    const std::string_view name = text.substr(nameBegin, pos - nameBegin);
    size_t look = pos;
    while (look < n && IsBlank(text[look])) ++look;
    if (look >= n || text[look] != '=') continue;  // an attribute without a value
    pos = look + 1;
    while (pos < n && IsBlank(text[pos])) ++pos;
    // The value: quotes are doubled in cleaned text; a single quote stays.
    size_t valueBegin, valueEnd;
    bool quoted = true;
    if (text.compare(pos, 2, "\"\"") == 0) {
      valueBegin = pos + 2;
      valueEnd = std::min(text.find("\"\"", valueBegin), n);
      pos = std::min(valueEnd + 2, n);
    } else if (pos < n && (text[pos] == '\'' || text[pos] == '"')) {
      valueBegin = pos + 1;
      valueEnd = std::min(text.find(text[pos], valueBegin), n);
      pos = std::min(valueEnd + 1, n);
    } else {
      quoted = false;
      valueBegin = pos;
      while (pos < n && !Is(text[pos], kBlank | kClose)) ++pos;
      valueEnd = pos;
    }
    const std::string_view value = text.substr(valueBegin, valueEnd - valueBegin);
    if (IsPictureAttribute(name)) {
      if (!TrimBlanks(value).empty() && !IsWebPictureSource(value)) cuts.push_back({valueBegin, valueEnd, !quoted});
    } else {
      CutStyleUrls(text, valueBegin, valueEnd, cuts);
    }
  }
}

}  // namespace

bool IsWebPictureSource(std::string_view source) {
  const std::string lower = text::AsciiLower(TrimBlanks(source).substr(0, 8));
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return true;
  // "//host/...": a host must follow; "///..." and "//\..." name no host.
  return lower.size() > 2 && lower.rfind("//", 0) == 0 && lower[2] != '/' && lower[2] != '\\';
}

namespace {

std::vector<Cut> ForeignSourceCuts(std::string_view text) {
  std::vector<Cut> cuts;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    if (at + 1 < text.size() && IsLetter(text[at + 1]))
      at = ScanTag(text, at, cuts);
    else
      ++at;
  }
  return cuts;
}

std::string WithCuts(std::string_view text, const std::vector<Cut>& cuts) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (const Cut& cut : cuts) {
    out.append(text.substr(from, cut.begin - from));
    if (cut.addQuotes) out.append("\"\"\"\"");
    from = cut.end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

std::string RemoveForeignPictureSources(std::string_view text) {
  const std::vector<Cut> cuts = ForeignSourceCuts(text);
  return cuts.empty() ? std::string(text) : WithCuts(text, cuts);
}

std::string RemoveForeignPictureSources(std::string&& text) {
  const std::vector<Cut> cuts = ForeignSourceCuts(text);
  // Most descriptions name web pictures only: the text is kept, not copied.
  return cuts.empty() ? std::move(text) : WithCuts(text, cuts);
}

}  // namespace varnel::copy
