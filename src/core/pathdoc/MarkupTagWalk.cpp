// The walk over the tags of a text whose CDATA sections are set aside: each
// piece between two "<" is an end tag, a start tag or something skipped, and
// every element that ends takes the next slot of the NodeTree. The steps are
// inlined into the scan: a call per tag costs more than the scan itself
// spends on most tags.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/pathdoc/ByteScan.h"
#include "core/pathdoc/NodeTree.h"

#define VARNEL_STEP __attribute__((always_inline)) inline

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

// The state of one walk. An element whose end tag has not come yet is open:
// its slot is made only when it ends (its number is known then), and its name
// and text stay views into the text until that moment. A head with attributes
// (or anything that needs rewriting) is parsed into `m_complex`, which holds
// one record per open element of that kind, innermost last.
class NodeTree::TagWalk {
 public:
  TagWalk(NodeTree& tree, std::string_view data, size_t& at)
      : m_tree(tree), m_data(data), m_dataEnd(data.data() + data.size()), m_at(at) {
    m_open.reserve(64);
    m_children.reserve(256);
  }

  // One piece of the text (what follows a "<", up to the next one); false
  // ends the walk at a malformation, which Finish tells.
  VARNEL_STEP bool Piece(std::string_view piece) {
    if (piece.empty() || piece[0] == '?' || piece[0] == '!') return true;
    if (IsSpace(piece[0]) && IsBlank(piece)) return true;
    if (ClosesInnermostPlainly(piece)) return true;
    size_t gt = 0;
    unsigned seen = 0;
    if (!FindHeadEnd(piece, gt, seen)) return false;
    if (piece[0] == '/') return EndTag(piece, gt);
    return StartTag(piece, gt, seen);
  }

  // How the walk ended (`walked`: it reached the end of the text): the
  // malformation met, or Loaded, Empty or Unclosed with the tree's root set.
  LoadStatus Finish(bool walked) {
    if (!walked) return m_failure;
    m_tree.m_isFree.assign(m_tree.m_slots.size(), 0);
    m_tree.m_rootIndex = m_counter;
    if (!m_open.empty()) {
      m_at = m_open.front().tagAt;
      return LoadStatus::Unclosed;
    }
    return m_counter == 0 ? LoadStatus::Empty : LoadStatus::Loaded;
  }

 private:
  struct OpenElement {
    // Built in place from its fields: a record made first and then copied in
    // is read back in wider pieces than it was written, which stalls.
    OpenElement(std::string_view name, std::string_view text, size_t firstChild, size_t tagAt, bool isComplex,
                bool plainName)
        : name(name), text(text), firstChild(firstChild), tagAt(tagAt), isComplex(isComplex), plainName(plainName) {}
    std::string_view name;  // unused when isComplex
    std::string_view text;  // the raw text after the start tag; empty when blank
    size_t firstChild;      // where its children start in `m_children`
    size_t tagAt;           // where its start tag begins
    bool isComplex;
    bool plainName;  // a non-empty name without any byte that an end tag's comparison skips
  };

  bool Fail(LoadStatus status, size_t where) {
    m_failure = status;
    m_at = where;
    return false;
  }

  // The "<" in front of a piece; the first piece has none and starts the text.
  size_t TagAt(std::string_view piece) const {
    const size_t from = static_cast<size_t>(piece.data() - m_data.data());
    return from == 0 ? from : from - 1;
  }

  // The common end tag "/name>" of the innermost element, with at most
  // whitespace after it, closes that element. A plain name holds no ">",
  // double quote or "/", so its ">" is the tag's end by the general rule as well.
  VARNEL_STEP bool ClosesInnermostPlainly(std::string_view piece) {
    if (piece[0] != '/' || m_open.empty() || !m_open.back().plainName) return false;
    const OpenElement& element = m_open.back();
    const size_t size = piece.size();
    const size_t gt = element.name.size() + 1;
    // Both the piece and the name lie in the text; 16 bytes are readable at
    // both when they are at the later one.
    const char* later = std::max(piece.data() + 1, element.name.data());
    bool same = size > gt && piece[gt] == '>' &&
                SameBytes(piece.data() + 1, element.name.data(), element.name.size(), m_dataEnd - later >= 16);
    for (size_t i = gt + 1; i < size && same; ++i) same = IsSkippedInEndTag(piece[i]);
    if (same) CloseElement(element.name);
    return same;
  }

  // One pass over the head: where the tag's ">" is (`gt`), and what kind of
  // bytes came before it (`seen`). A double quote before any ">" leaves the
  // general rule of TagEnd to decide. False on a tag without ">", or on text
  // before the first tag.
  VARNEL_STEP bool FindHeadEnd(std::string_view piece, size_t& gt, unsigned& seen) {
    const size_t size = piece.size();
    gt = 16;
    seen = 0;
#if defined(__SSE2__)
    if (static_cast<size_t>(m_dataEnd - piece.data()) >= 16) gt = FirstTagStop16(piece.data(), size, seen);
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
    if (gt < size && piece[gt] == '>') return true;
    gt = TagEnd(piece);
    if (gt == std::string_view::npos) {
      if (piece.data() != m_data.data()) return Fail(LoadStatus::UnclosedTag, TagAt(piece));
      size_t text = 0;
      while (IsSpace(piece[text])) ++text;
      return Fail(LoadStatus::TextBeforeMarkup, text);
    }
    seen = kTagSplit | kTagSkipped;  // unknown: take the general paths
    return true;
  }

  // An end tag that the plain comparison did not settle: it must name the
  // innermost open element. The closing name is the whole piece without
  // whitespace, "/" and ">", so text after an end tag makes it differ.
  VARNEL_STEP bool EndTag(std::string_view piece, size_t gt) {
    if (gt > 0 && piece[gt - 1] == '/') return Fail(LoadStatus::SelfClosingEndTag, TagAt(piece));
    if (m_open.empty()) return Fail(LoadStatus::StrayEndTag, TagAt(piece));
    const OpenElement& element = m_open.back();
    std::string_view name = element.isComplex ? std::string_view(m_complex.back().name) : element.name;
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

  // A start tag: a self-closing element takes its slot at once, any other
  // opens with the text after its tag.
  VARNEL_STEP bool StartTag(std::string_view piece, size_t gt, unsigned seen) {
    const bool selfClosing = gt > 0 && piece[gt - 1] == '/';
    std::string_view head = piece.substr(0, gt);
    if (seen & kTagSplit) {
      if (!m_tree.ParseHead(head, m_simpleName, m_complex))
        return Fail(LoadStatus::AttributeWithoutValue, TagAt(piece));
    } else {
      // A bare name (without the "/" of a self-closing tag).
      if (selfClosing) head.remove_suffix(1);
      m_simpleName = head;
    }
    if (selfClosing) {
      // A self-closing element keeps no text and has no children.
      AddSlot(m_simpleName, m_simpleName.data() == nullptr, {}, m_children.size());
      return true;
    }
    std::string_view text = piece.substr(gt + 1);
    // A text of whitespace only (the indentation before a child) is no text.
    if (IsBlank(text)) text = {};
    const bool isComplex = m_simpleName.data() == nullptr;
    m_open.emplace_back(m_simpleName, text, m_children.size(), TagAt(piece), isComplex,
                        !isComplex && !m_simpleName.empty() && (seen & kTagSkipped) == 0);
    return true;
  }

  // Stores the innermost open element, whose end tag matched: it takes the
  // next slot and becomes the last child of the element around it.
  VARNEL_STEP void CloseElement(std::string_view name) {
    const OpenElement& element = m_open.back();
    std::string_view text = element.text;
    // Blank text was dropped when the start tag was read; a CDATA section
    // of blanks only shows once restored, and is no text either.
    if (!text.empty() && !m_tree.m_cdataStore.empty()) {
      text = m_tree.RestoreCData(text);
      if (IsBlank(text)) text = {};
    }
    AddSlot(name, element.isComplex, text, element.firstChild);
    m_open.pop_back();
  }

  // A new slot at the end of the table for an element with the given name
  // (or the name and attributes of the innermost complex head), text and
  // children (the ended elements from `firstChild` on).
  VARNEL_STEP void AddSlot(std::string_view name, bool isComplex, std::string_view text, size_t firstChild) {
    const int slot = ++m_counter;
    int attributes = -1;
    if (isComplex) {
      TagHead& head = m_complex.back();
      name = head.name;
      if (!head.attributes.empty()) {
        attributes = static_cast<int>(m_tree.m_attributeSets.size());
        m_tree.m_attributeSets.push_back(std::move(head.attributes));
      }
    }
    const size_t nameAt = m_tree.Keep(name);
    const size_t textAt = m_tree.KeepText(text);
    if (isComplex) m_complex.pop_back();
    const size_t childAt = m_tree.m_childPool.size();
    const auto first = m_children.begin() + static_cast<std::ptrdiff_t>(firstChild);
    m_tree.m_childPool.insert(m_tree.m_childPool.end(), first, m_children.end());
    for (auto it = first; it != m_children.end(); ++it) m_tree.m_slots[*it - 1].parent = slot;
    const auto childCount = static_cast<uint32_t>(m_children.size() - firstChild);
    m_tree.m_slots.emplace_back(nameAt, name.size(), textAt, text.size(), childAt, childCount, attributes, slot);
    m_children.resize(firstChild);
    m_children.push_back(slot);
  }

  NodeTree& m_tree;
  const std::string_view m_data;
  const char* const m_dataEnd;
  size_t& m_at;  // where the malformation lies, or the outermost element left open
  LoadStatus m_failure = LoadStatus::Loaded;
  std::vector<OpenElement> m_open;
  std::vector<TagHead> m_complex;
  // Slots of the ended elements whose parent has not ended yet, innermost
  // element's children last; the document level's children stay at the bottom.
  std::vector<int> m_children;
  int m_counter = 0;
  std::string_view m_simpleName;  // the bare name of the last start tag read
};

LoadStatus NodeTree::ParseMarkup(std::string_view data, bool quoteAware, size_t& at) {
  TagWalk walk(*this, data, at);
  const bool walked = ForEachTagPiece(
      data, quoteAware, [&walk](std::string_view piece) __attribute__((always_inline)) { return walk.Piece(piece); });
  return walk.Finish(walked);
}

}  // namespace varnel::pathdoc

#undef VARNEL_STEP
