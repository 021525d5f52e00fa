// The tolerant reader that fills a NodeTree from XML-shaped text: encoding
// declaration, CDATA sections set aside, then one walk over the tags.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

#include "pathdoc/ByteScan.h"
#include "pathdoc/MarkupForms.h"
#include "pathdoc/NodeTree.h"
#include "text/Gbk.h"

namespace varnel::pathdoc {

using namespace scan;

namespace {

// Where the tag of a piece ends. The first ">" outside double quotes, so that a
// ">" in the element's text ("<a>1 > 0</a>") does not end the tag there; when
// quotes leave none outside (an unbalanced quote), the last ">" of the piece.
size_t TagEnd(std::string_view piece) {
  size_t gt = FindEither(piece, '>', '"', 0, piece.size());
  if (gt == std::string_view::npos || piece[gt] == '>') return gt;
  bool inQuotes = false;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '"')
      inQuotes = !inQuotes;
    else if (piece[i] == '>' && !inQuotes)
      return i;
  }
  return piece.rfind('>');
}

// The repeated replacement of "<ws>=" (or "=<ws>") by "=" until it no longer
// occurs, done in one pass: every run of `ws` directly before (after) "=" goes.
std::string DropAroundEquals(const std::string& s, char ws, bool before) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ws) {
      size_t j = i;
      while (j < s.size() && s[j] == ws) ++j;
      bool drop = before ? (j < s.size() && s[j] == '=') : (!out.empty() && out.back() == '=');
      if (!drop) out.append(s, i, j - i);
      i = j;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

std::mt19937& Generator() {
  thread_local std::mt19937 gen(static_cast<unsigned>(
      std::random_device{}() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())));
  return gen;
}

}  // namespace

LoadResult NodeTree::Load(std::string_view data, bool convertUtf8, bool quoteAware) {
  Clear();
  LoadResult result;
  // A UTF-8 byte-order mark is not text before the first tag.
  const size_t bom = data.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  data.remove_prefix(bom);
  const std::string_view received = data;
  std::string converted, stashed;
  scan::TextSurvey survey;
  result.encoding = ConvertEncoding(data, converted, convertUtf8, survey);
  // Offsets found in the converted text point back into the bytes given.
  auto inInput = [&](size_t at) {
    if (result.encoding == InputEncoding::Gbk) at = text::GbkOffsetOf(received, at);
    if (result.encoding == InputEncoding::RepairedUtf8) at = text::RawOffsetOfSanitized(received, at);
    return bom + at;
  };
  std::vector<StashedSection> sections;
  size_t at = 0;
  result.status = StashCData(data, stashed, survey, sections, at);
  if (result.status == LoadStatus::Loaded) {
    // Every element takes at least one "<"; reserving for half of them spares
    // the table from being moved while it grows. Names and texts are parts of
    // the text (or of its CDATA sections), so they fit in its size.
    size_t sectionBytes = 0;
    for (const std::string& section : m_cdataStore) sectionBytes += section.size();
    const size_t slots = survey.lessThan / 2 + 1, chars = data.size() + sectionBytes;
    TakeSpareBuffers(slots, chars, slots);
    m_slots.reserve(slots);
    m_childPool.reserve(slots);
    m_chars.reserve(chars);
    result.status = ParseMarkup(data, quoteAware, at);
    // An offset in the text with placeholders: behind a section, it moves by
    // what the section and its placeholder differ; inside a placeholder, it
    // points at the section.
    size_t moved = at;
    for (const StashedSection& section : sections) {
      if (at < section.stashedFrom) break;
      moved = at < section.stashedTo ? section.from : at - section.stashedTo + section.to;
    }
    at = moved;
  }
  if (result.status != LoadStatus::Loaded && result.status != LoadStatus::Empty) result.offset = inInput(at);
  if (!result.Ok()) Clear();
  return result;
}

// Text is UTF-8 inside, so the declaration decides only whether the bytes
// come in GBK: "gb2312" or "gbk" are converted from GBK; every other text is
// taken as UTF-8 (with or without `force`), invalid sequences repaired. The
// declared name may be quoted with single or double quotes and followed by
// further pseudo-attributes (standalone="yes").
InputEncoding NodeTree::ConvertEncoding(std::string_view& data, std::string& storage, bool /*force*/,
                                        scan::TextSurvey& survey) const {
  static constexpr std::string_view kKey = "encoding";
  size_t found = std::string_view::npos;
  for (size_t i = FindEither(data, 'e', 'E', 0, data.size()); i != std::string_view::npos;
       i = FindEither(data, 'e', 'E', i + 1, data.size())) {
    if (data.size() - i < kKey.size()) break;
    size_t k = 1;
    while (k < kKey.size() && (data[i + k] | 0x20) == kKey[k]) ++k;
    if (k == kKey.size()) {
      found = i;
      break;
    }
  }
  std::string declared;
  if (found != std::string_view::npos) {
    size_t from = found + kKey.size();
    size_t end = data.find("?>", from);
    if (end != std::string_view::npos) {
      for (size_t i = from; i < end; ++i) {
        char c = data[i];
        if (c == '=' || c == '"' || c == '\'') continue;
        declared.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
      }
      size_t b = 0;
      while (b < declared.size() && IsSpace(declared[b])) ++b;
      size_t e = b;
      while (e < declared.size() && !IsSpace(declared[e])) ++e;
      declared = declared.substr(b, e - b);
    }
  }
  if (declared == "gb2312" || declared == "gbk") {
    storage = text::GbkToUtf8(data);
    data = storage;
    survey = SurveyText(data);
    return InputEncoding::Gbk;
  }
  // Repairing changes only bytes above 0x7F: what else the survey found
  // stays true of the repaired text.
  survey = SurveyText(data);
  if (!survey.validUtf8) {
    storage = text::SanitizeUtf8(data);
    data = storage;
    return InputEncoding::RepairedUtf8;
  }
  return InputEncoding::Utf8;
}

std::string NodeTree::MakeMarker(std::string_view data, int length) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::string word(static_cast<size_t>(std::max(length, 0)) + 1, '@');
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = 1; i < word.size(); ++i) word[i] = static_cast<char>('A' + letter(Generator()));
    if (data.find(word) == std::string_view::npos) return word;
  }
  return std::string();
}

// Replaces each CDATA section by "<marker>,<n>." and keeps its content, so
// that nothing inside a section takes part in splitting at "<". The text
// cannot be read when:
//  - a "<![CDATA[" has no following "]]>" (typically a cut-off answer);
//    treating the rest as content would silently drop every element after it
//    and make an inner element the root;
//  - no free marker word was found after 100 attempts and the text holds a
//    section: its content could not be told apart from the text. Without any
//    section no marker is needed.
LoadStatus NodeTree::StashCData(std::string_view& data, std::string& storage, const scan::TextSurvey& survey,
                                std::vector<StashedSection>& sections, size_t& at) {
  // Without any "@" in the text, every word is free: the first one drawn is
  // taken without a search.
  m_cdataMarker = MakeMarker(survey.hasAt ? data : std::string_view(), m_markerLength);
  // Most answers hold no "!" at all, so no section.
  if (!survey.hasBang) return LoadStatus::Loaded;
  size_t start = FindText(data, kCDataOpen, 0);
  if (start == std::string::npos) return LoadStatus::Loaded;
  if (m_cdataMarker.empty()) {
    at = start;
    return LoadStatus::NoCDataMarker;
  }
  std::string out;
  out.reserve(data.size());
  size_t copied = 0;
  while (start != std::string::npos) {
    size_t contentFrom = start + kCDataOpen.size();
    size_t close = FindText(data, kCDataClose, contentFrom);
    if (close == std::string::npos) {
      at = start;
      return LoadStatus::UnclosedCData;
    }
    m_cdataStore.emplace_back(data.substr(contentFrom, close - contentFrom));
    out.append(data.substr(copied, start - copied));
    const size_t placeholder = out.size();
    out += m_cdataMarker;
    out += ',';
    out += std::to_string(m_cdataStore.size());
    out += '.';
    copied = close + kCDataClose.size();
    sections.push_back({start, copied, placeholder, out.size()});
    start = FindText(data, kCDataOpen, copied);
  }
  out.append(data.substr(copied));
  storage.swap(out);
  data = storage;
  return LoadStatus::Loaded;
}

std::string_view NodeTree::RestoreCData(std::string_view value) const {
  if (m_cdataStore.empty() || m_cdataMarker.empty()) return value;
  size_t at = value.find(m_cdataMarker);
  if (at == std::string_view::npos) return value;
  size_t from = at + m_cdataMarker.size() + 1;
  size_t dot = from > value.size() ? std::string_view::npos : value.find('.', from);
  int n = 0;
  if (dot == std::string_view::npos || !ParseNumber(value.substr(from, dot - from), n) || n < 1 ||
      n > static_cast<int>(m_cdataStore.size()))
    return value;
  return m_cdataStore[n - 1];
}

std::vector<std::string> NodeTree::SplitOutsideQuotes(std::string_view data, char separator) {
  std::vector<std::string> pieces;
  ForEachPiece(data, separator, true, [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  });
  return pieces;
}

namespace {

// What the first scan of a tag notes about each byte.
enum : uint8_t {
  kTagStop = 1,    // ">" or a double quote: the scan ends there
  kTagSplit = 2,   // space or "=": the head is more than a bare name
  kTagSkipped = 4  // tab, CR, LF or "/": passed over when an end tag is compared
};

constexpr auto kTagClass = [] {
  std::array<uint8_t, 256> table{};
  table['>'] = table['"'] = kTagStop;
  table[' '] = table['='] = kTagSplit;
  table['\t'] = table['\r'] = table['\n'] = table['/'] = kTagSkipped;
  return table;
}();

// Bytes that the comparison of an end tag with its element's name passes over.
inline bool IsSkippedInEndTag(char c) { return IsSpace(c) || c == '/' || c == '>'; }

// The head scan below for the 16 bytes at p, which must all be readable
// (whatever the piece's size): the place of the first ">" or double quote
// among the first `size` of them, and the kinds of the bytes before it; 16
// when there is none. The byte loop would stop at a different place on every
// tag, which the processor cannot foresee.
#if defined(__SSE2__)
inline size_t FirstTagStop16(const char* p, size_t size, unsigned& seen) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const unsigned inPiece = (1u << std::min<size_t>(size, 16)) - 1;
  const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is('>'), is('"')))) & inPiece;
  if (stops == 0) return 16;
  const unsigned gt = static_cast<unsigned>(__builtin_ctz(stops));
  const unsigned before = (1u << gt) - 1;
  seen = 0;
  if (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is(' '), is('=')))) & before) seen |= kTagSplit;
  const __m128i skipped = _mm_or_si128(_mm_or_si128(is('\t'), is('\r')), _mm_or_si128(is('\n'), is('/')));
  if (static_cast<unsigned>(_mm_movemask_epi8(skipped)) & before) seen |= kTagSkipped;
  return gt;
}
#endif

// Whether the n bytes at a and b are the same. Names are short, and their
// lengths differ from tag to tag: a byte loop, or memcmp, would branch on each
// length in a way the processor cannot foresee. With 16 bytes readable at
// both (`readable`), one block compare settles names of up to 16 bytes.
inline bool SameBytes(const char* a, const char* b, size_t n, bool readable) {
#if defined(__SSE2__)
  if (readable && n <= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const unsigned wanted = (1u << n) - 1;
    return (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & wanted) == wanted;
  }
#else
  (void)readable;
#endif
  return std::memcmp(a, b, n) == 0;
}

// Why an end tag piece ("/name>...") did not close the element `name`: text
// behind a tag that names it, or a tag that names another element. For text,
// `at` becomes the offset of its first byte from the "<".
LoadStatus EndTagFault(std::string_view piece, std::string_view name, size_t& at) {
  at = 0;
  const size_t gt = piece.find('>');
  size_t k = 0;
  for (size_t i = 0; i < gt; ++i) {
    if (IsSkippedInEndTag(piece[i])) continue;
    if (k >= name.size() || name[k] != piece[i]) return LoadStatus::MismatchedEndTag;
    ++k;
  }
  if (k != name.size()) return LoadStatus::MismatchedEndTag;
  size_t text = gt;
  while (IsSkippedInEndTag(piece[text])) ++text;
  at = text + 1;
  return LoadStatus::TextAfterEndTag;
}

}  // namespace

LoadStatus NodeTree::ParseMarkup(std::string_view data, bool quoteAware, size_t& at) {
  // An element whose end tag has not come yet. Its slot is made only when it
  // ends (its number is known then): the name and text stay views into
  // `data` until that moment. A head with attributes
  // (or anything that needs rewriting) is parsed into `complex`, which holds
  // one record per open element of that kind, innermost last.
  struct OpenElement {
    // Built in place from its fields: a record made first and then copied in
    // is read back in wider pieces than it was written, which stalls.
    OpenElement(std::string_view name, std::string_view text, size_t firstChild, size_t tagAt, bool isComplex,
                bool plainName)
        : name(name), text(text), firstChild(firstChild), tagAt(tagAt), isComplex(isComplex), plainName(plainName) {}
    std::string_view name;  // unused when isComplex
    std::string_view text;  // the raw text after the start tag; empty when blank
    size_t firstChild;      // where its children start in `children`
    size_t tagAt;           // where its start tag begins
    bool isComplex;
    bool plainName;  // a non-empty name without any byte that an end tag's comparison skips
  };
  std::vector<OpenElement> open;
  open.reserve(64);
  std::vector<TagHead> complex;
  // Slots of the ended elements whose parent has not ended yet, innermost
  // element's children last; the document level's children stay at the bottom.
  std::vector<int> children;
  children.reserve(256);
  int counter = 0;
  std::string_view simpleName;
  const char* const dataEnd = data.data() + data.size();
  LoadStatus failure = LoadStatus::Loaded;
  auto Fail = [&](LoadStatus status, size_t where) {
    failure = status;
    at = where;
    return false;
  };
  // The "<" in front of a piece; the first piece has none and starts the text.
  auto TagAt = [&](std::string_view piece) {
    const size_t from = static_cast<size_t>(piece.data() - data.data());
    return from == 0 ? from : from - 1;
  };
  // A new slot at the end of the table for an element with the given name
  // (or the name and attributes of the innermost complex head), text and
  // children (the ended elements from `firstChild` on).
  auto AddSlot = [&](std::string_view name, bool isComplex, std::string_view text, size_t firstChild) {
    const int slot = ++counter;
    int attributes = -1;
    if (isComplex) {
      TagHead& head = complex.back();
      name = head.name;
      if (!head.attributes.empty()) {
        attributes = static_cast<int>(m_attributeSets.size());
        m_attributeSets.push_back(std::move(head.attributes));
      }
    }
    const size_t nameAt = Keep(name);
    const size_t textAt = Keep(text);
    if (isComplex) complex.pop_back();
    const size_t childAt = m_childPool.size();
    const auto first = children.begin() + static_cast<std::ptrdiff_t>(firstChild);
    m_childPool.insert(m_childPool.end(), first, children.end());
    for (auto it = first; it != children.end(); ++it) m_slots[*it - 1].parent = slot;
    const auto childCount = static_cast<uint32_t>(children.size() - firstChild);
    m_slots.emplace_back(nameAt, name.size(), textAt, text.size(), childAt, childCount, attributes, slot);
    children.resize(firstChild);
    children.push_back(slot);
  };
  // Stores the innermost open element, whose end tag matched: it takes the
  // next slot and becomes the last child of the element around it.
  auto CloseElement = [&](std::string_view name) {
    const OpenElement& element = open.back();
    std::string_view text = element.text;
    // Blank text was dropped when the start tag was read; a CDATA section
    // of blanks only shows once restored, and is no text either.
    if (!text.empty() && !m_cdataStore.empty()) {
      text = RestoreCData(text);
      if (IsBlank(text)) text = {};
    }
    AddSlot(name, element.isComplex, text, element.firstChild);
    open.pop_back();
  };
  // The handler of a piece is inlined into the scan: a call per tag costs
  // more than the scan itself spends on most tags.
  bool ok = ForEachTagPiece(
      data, quoteAware, [&](std::string_view piece) __attribute__((always_inline)) {
        if (piece.empty() || piece[0] == '?' || piece[0] == '!') return true;
        if (IsSpace(piece[0]) && IsBlank(piece)) return true;
        const size_t size = piece.size();
        // The common end tag "/name>" of the innermost element, with at most
        // whitespace after it. A plain name holds no ">", double quote or "/", so
        // its ">" is the tag's end by the general rule as well.
        if (piece[0] == '/' && !open.empty() && open.back().plainName) {
          const OpenElement& element = open.back();
          const size_t gt = element.name.size() + 1;
          // Both the piece and the name lie in the text; 16 bytes are
          // readable at both when they are at the later one.
          const char* later = std::max(piece.data() + 1, element.name.data());
          bool same = size > gt && piece[gt] == '>' &&
                      SameBytes(piece.data() + 1, element.name.data(), element.name.size(), dataEnd - later >= 16);
          for (size_t i = gt + 1; i < size && same; ++i) same = IsSkippedInEndTag(piece[i]);
          if (same) {
            CloseElement(element.name);
            return true;
          }
        }
        // One pass over the head: where the first ">" is, and what kind of bytes
        // came before it. A double quote before any ">" leaves the general rule
        // of TagEnd to decide.
        size_t gt = 16;
        unsigned seen = 0;
#if defined(__SSE2__)
        if (static_cast<size_t>(dataEnd - piece.data()) >= 16) gt = FirstTagStop16(piece.data(), size, seen);
#endif
        if (gt == 16) {
          gt = 0;
          seen = 0;
          while (gt < size) {
            uint8_t kind = kTagClass[static_cast<unsigned char>(piece[gt])];
            if (kind & kTagStop) break;
            seen |= kind;
            ++gt;
          }
        }
        if (gt == size || piece[gt] != '>') {
          gt = TagEnd(piece);
          if (gt == std::string_view::npos) {
            if (piece.data() != data.data()) return Fail(LoadStatus::UnclosedTag, TagAt(piece));
            size_t text = 0;
            while (IsSpace(piece[text])) ++text;
            return Fail(LoadStatus::TextBeforeMarkup, text);
          }
          seen = kTagSplit | kTagSkipped;  // unknown: take the general paths
        }
        bool selfClosing = gt > 0 && piece[gt - 1] == '/';
        if (piece[0] == '/') {
          if (selfClosing) return Fail(LoadStatus::SelfClosingEndTag, TagAt(piece));
          if (open.empty()) return Fail(LoadStatus::StrayEndTag, TagAt(piece));
          const OpenElement& element = open.back();
          // The closing name is the whole piece without whitespace, "/" and ">",
          // so text after an end tag makes it differ.
          std::string_view name = element.isComplex ? std::string_view(complex.back().name) : element.name;
          size_t k = 0;
          for (char c : piece) {
            if (IsSkippedInEndTag(c)) continue;
            if (k >= name.size() || name[k] != c) {
              size_t textAt = 0;
              const LoadStatus fault = EndTagFault(piece, name, textAt);
              return Fail(fault, TagAt(piece) + textAt);
            }
            ++k;
          }
          if (k != name.size()) return Fail(LoadStatus::MismatchedEndTag, TagAt(piece));
          CloseElement(name);
          return true;
        }
        std::string_view head = piece.substr(0, gt);
        if (seen & kTagSplit) {
          if (!ParseHead(head, simpleName, complex)) return Fail(LoadStatus::AttributeWithoutValue, TagAt(piece));
        } else {
          // A bare name (without the "/" of a self-closing tag).
          if (selfClosing) head.remove_suffix(1);
          simpleName = head;
        }
        if (selfClosing) {
          // A self-closing element keeps no text and has no children.
          AddSlot(simpleName, simpleName.data() == nullptr, {}, children.size());
          return true;
        }
        std::string_view text = piece.substr(gt + 1);
        // A text of whitespace only (the indentation before a child) is no text.
        if (IsBlank(text)) text = {};
        bool isComplex = simpleName.data() == nullptr;
        open.emplace_back(simpleName, text, children.size(), TagAt(piece), isComplex,
                          !isComplex && !simpleName.empty() && (seen & kTagSkipped) == 0);
        return true;
      });
  if (!ok) return failure;
  m_isFree.assign(m_slots.size(), 0);
  m_rootIndex = counter;
  if (!open.empty()) {
    at = open.front().tagAt;
    return LoadStatus::Unclosed;
  }
  return counter == 0 ? LoadStatus::Empty : LoadStatus::Loaded;
}

// A head of one token (no space and no "=") is the name alone, without the "/"
// of a self-closing tag: `name` views it. Any other head is parsed into a new
// record at the end of `complex` (name and attributes) and `name` is left
// null. False on an attribute token without "=", with nothing added.
bool NodeTree::ParseHead(std::string_view head, std::string_view& name, std::vector<TagHead>& complex) const {
  bool simple = true;
  for (char c : head) {
    if (c == ' ' || c == '=') {
      simple = false;
      break;
    }
  }
  if (simple) {
    if (!head.empty() && head.back() == '/') head.remove_suffix(1);
    // A non-null view even for an empty name.
    name = head.data() ? head : std::string_view("", 0);
    return true;
  }
  name = {};
  std::string h(head);
  if (h.find('=') != std::string::npos) {
    for (char ws : {' ', '\t', '\r', '\n'}) h = DropAroundEquals(h, ws, true);
    for (char ws : {' ', '\t', '\r', '\n'}) h = DropAroundEquals(h, ws, false);
  }
  bool endsWithSlash = !h.empty() && h.back() == '/';
  std::vector<std::string_view> tokens;
  std::string_view hv(h);
  ForEachPiece(hv, ' ', true, [&](std::string_view t) {
    tokens.push_back(t);
    return true;
  });
  if (endsWithSlash) {
    tokens.back().remove_suffix(1);
    tokens.push_back("/");
  }
  TagHead node;
  node.name.assign(tokens.front());
  bool nameSkipped = false;
  for (std::string_view t : tokens) {
    if (IsBlank(t)) continue;
    if (Strip(t) == "/") continue;
    if (!nameSkipped) {
      nameSkipped = true;
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    NodeAttribute attr;
    attr.name.assign(t.substr(0, eq));
    for (char c : t.substr(eq + 1))
      if (c != '"') attr.value.push_back(c);
    node.attributes.push_back(std::move(attr));
  }
  complex.push_back(std::move(node));
  return true;
}

}  // namespace varnel::pathdoc
