#include "pathdoc/NodeTree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/Gbk.h"

namespace varnel::pathdoc {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

// Whitespace of this reader: space, tab, CR and LF only.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (!IsSpace(c)) return false;
  return true;
}

// Removes every whitespace byte, wherever it stands.
std::string Strip(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!IsSpace(c)) out.push_back(c);
  return out;
}

// The scans below look at 16 bytes per step (SSE2, present on every x86-64);
// elsewhere they walk byte by byte.
#if defined(__SSE2__)
inline unsigned MatchMask(const char* p, __m128i a, __m128i b) {
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b))));
}
#endif

// Position of the first byte in [from, to) equal to `a` or `b`; npos when none.
size_t FindEither(std::string_view hay, char a, char b, size_t from, size_t to) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (; i + 16 <= to; i += 16) {
    unsigned mask = MatchMask(hay.data() + i, va, vb);
    if (mask) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < to; ++i)
    if (hay[i] == a || hay[i] == b) return i;
  return std::string_view::npos;
}

size_t Find(std::string_view hay, char c, size_t from, size_t to) { return FindEither(hay, c, c, from, to); }

size_t CountByte(std::string_view hay, char c) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen byte-wide counters (each match subtracts -1), summed before any
  // of them can overflow.
  const __m128i vc = _mm_set1_epi8(c), zero = _mm_setzero_si128();
  while (i + 16 <= hay.size()) {
    __m128i counters = zero;
    for (int round = 0; round < 255 && i + 16 <= hay.size(); ++round, i += 16) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(chunk, vc));
    }
    __m128i sums = _mm_sad_epu8(counters, zero);
    count +=
        static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < hay.size(); ++i) count += hay[i] == c;
  return count;
}

// A substring search (needle of two bytes or more) that looks for the first
// two bytes together, 16 positions per step, so that the "<" in front of every
// tag does not stop it.
size_t FindText(std::string_view hay, std::string_view needle, size_t from) {
  const size_t n = hay.size(), m = needle.size();
  if (from > n || m < 2 || n - from < m) return std::string_view::npos;
  const size_t last = n - m;  // the last position where the needle fits
  size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]), second = _mm_set1_epi8(needle[1]);
  for (; i + 16 <= last; i += 16) {
    const char* p = hay.data() + i;
    __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first);
    __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), second);
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, b))); mask; mask &= mask - 1) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(hay.data() + at, needle.data(), m) == 0) return at;
    }
  }
#endif
  for (; i <= last; ++i)
    if (hay[i] == needle[0] && std::memcmp(hay.data() + i, needle.data(), m) == 0) return i;
  return std::string_view::npos;
}

// End of the piece that starts at `pos`: the next `separator` byte, outside
// double quotes when quoteAware (the quote state runs across pieces, as one
// walk over the data). Returns data.size() when there is none.
size_t NextSeparator(std::string_view data, size_t pos, char separator, bool quoteAware, bool& inQuotes) {
  const size_t n = data.size();
  if (!quoteAware) {
    size_t s = Find(data, separator, pos, n);
    return s == std::string_view::npos ? n : s;
  }
  while (pos < n) {
    if (inQuotes) {
      size_t q = Find(data, '"', pos, n);
      if (q == std::string_view::npos) return n;
      inQuotes = false;
      pos = q + 1;
      continue;
    }
    size_t s = FindEither(data, separator, '"', pos, n);
    if (s == std::string_view::npos) return n;
    if (data[s] == separator) return s;
    inQuotes = true;
    pos = s + 1;
  }
  return n;
}

template <typename Fn>
bool ForEachPiece(std::string_view data, char separator, bool quoteAware, Fn&& fn) {
  bool inQuotes = false;
  size_t pos = 0;
  for (;;) {
    size_t end = NextSeparator(data, pos, separator, quoteAware, inQuotes);
    if (!fn(data.substr(pos, end - pos))) return false;
    if (end >= data.size()) return true;
    pos = end + 1;
  }
}

// ForEachPiece for the "<" of markup: the same pieces, found in one walk that
// keeps the block compare in registers and steps over double quotes inside a
// block instead of starting a new search at each.
template <typename Fn>
bool ForEachTagPiece(std::string_view data, bool quoteAware, Fn&& fn) {
#if defined(__SSE2__)
  const char* p = data.data();
  const size_t n = data.size();
  const __m128i lt = _mm_set1_epi8('<'), quote = _mm_set1_epi8(quoteAware ? '"' : '<');
  bool inQuotes = false;
  size_t pos = 0, i = 0;
  for (;;) {
    size_t end = n;
    for (bool found = false; !found && i < n;) {
      if (i + 16 <= n) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lt), _mm_cmpeq_epi8(chunk, quote))));
        for (; mask; mask &= mask - 1) {
          size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
          if (p[at] == '"') {
            inQuotes = !inQuotes;
          } else if (!inQuotes) {
            end = at;
            found = true;
            break;
          }
        }
        if (!found) i += 16;
      } else {
        for (; i < n; ++i) {
          if (p[i] == '"' && quoteAware) {
            inQuotes = !inQuotes;
          } else if (p[i] == '<' && !inQuotes) {
            end = i;
            found = true;
            break;
          }
        }
      }
    }
    if (!fn(data.substr(pos, end - pos))) return false;
    if (end >= n) return true;
    pos = i = end + 1;
  }
#else
  return ForEachPiece(data, '<', quoteAware, fn);
#endif
}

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

// All decimal digits, at most nine of them (larger numbers reach nothing).
bool ParseNumber(std::string_view digits, int& n) {
  if (digits.empty() || digits.size() > 9) return false;
  n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Skips straight to the first byte of the 16 that is not ASCII.
    if (i + 16 <= n) {
      unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
      if (mask == 0) {
        i += 16;
        continue;
      }
      i += static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    // A run of multi-byte characters (Chinese text) is checked here without
    // going back to the block test after each character.
    do {
      const unsigned c = p[i];
      const size_t left = n - i;
      auto cont = [&](size_t k) { return (p[i + k] & 0xC0) == 0x80; };
      if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) return false;
        if (c == 0xE0 && p[i + 1] < 0xA0) return false;   // overlong
        if (c == 0xED && p[i + 1] >= 0xA0) return false;  // surrogate
        i += 3;
      } else if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !cont(1)) return false;
        i += 2;
      } else if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return false;
        if (c == 0xF0 && p[i + 1] < 0x90) return false;   // overlong
        if (c == 0xF4 && p[i + 1] >= 0x90) return false;  // above U+10FFFF
        i += 4;
      } else {
        return false;
      }
    } while (i < n && p[i] >= 0x80);
  }
  return true;
}

std::mt19937& Generator() {
  thread_local std::mt19937 gen(static_cast<unsigned>(
      std::random_device{}() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())));
  return gen;
}

}  // namespace

// --- node-table primitives ---------------------------------------------------

bool NodeTree::IsLive(int index) const {
  return index >= 1 && index <= static_cast<int>(m_nodes.size()) && !m_isFree[index - 1];
}

int NodeTree::NodeState(int index) const {
  if (!IsLive(index)) return -1;
  return index == m_rootIndex ? 0 : 1;
}

const PathNode* NodeTree::NodeAt(int index) const {
  if (index == 0) index = m_rootIndex;
  return IsLive(index) ? &m_nodes[index - 1] : nullptr;
}

bool NodeTree::GetNode(int index, PathNode& node) const {
  const PathNode* found = NodeAt(index);
  if (!found) return false;
  node = *found;
  return true;
}

std::string NodeTree::NodeName(int index) const {
  const PathNode* found = NodeAt(index);
  return found ? found->name : std::string();
}

int NodeTree::NewNode(std::optional<int> parent) {
  if (!parent) {
    Clear();
    m_nodes.push_back(PathNode{{}, {}, {}, {}, 0, 1});
    m_isFree.push_back(0);
    m_rootIndex = 1;
    return 1;
  }
  int p = *parent == 0 ? m_rootIndex : *parent;
  if (!IsLive(p)) return -1;
  int slot;
  if (m_freeList.empty()) {
    m_nodes.emplace_back();
    m_isFree.push_back(0);
    slot = static_cast<int>(m_nodes.size());
  } else {
    slot = m_freeList.front();
    m_freeList.erase(m_freeList.begin());
    m_isFree[slot - 1] = 0;
    m_nodes[slot - 1] = PathNode{};
  }
  m_nodes[slot - 1].parent = p;
  m_nodes[slot - 1].index = slot;
  m_nodes[p - 1].children.push_back(slot);
  return slot;
}

bool NodeTree::UpdateNode(int index, const std::optional<std::string>& name, const std::optional<std::string>& text,
                          const std::optional<std::vector<NodeAttribute>>& attributes, std::optional<int> moveBy) {
  if (index == 0) index = m_rootIndex;
  if (!IsLive(index)) return false;
  PathNode& node = m_nodes[index - 1];
  if (name) node.name = *name;
  if (text) node.text = *text;
  if (attributes) node.attributes = *attributes;
  if (moveBy) {
    int parent = node.parent == 0 ? m_rootIndex : node.parent;
    if (IsLive(parent)) {
      auto& siblings = m_nodes[parent - 1].children;
      auto it = std::find(siblings.begin(), siblings.end(), index);
      if (it != siblings.end()) {
        long i = it - siblings.begin();
        long j = i + *moveBy;
        if (j >= 0 && j < static_cast<long>(siblings.size())) std::swap(siblings[i], siblings[j]);
      }
    }
  }
  return true;
}

int NodeTree::DeleteNode(int index) {
  int state = NodeState(index);
  if (state < 1) return state;
  int parent = m_nodes[index - 1].parent;
  if (IsLive(parent)) {
    auto& siblings = m_nodes[parent - 1].children;
    auto it = std::find(siblings.begin(), siblings.end(), index);
    if (it != siblings.end()) siblings.erase(it);
  }
  return FreeSubtree(index);
}

// A slot that is not live is left alone (-1): putting it on the free list
// would let NewNode hand out a slot that does not exist or is in use twice.
// The walk uses its own stack, so a deep tree cannot exhaust the call stack.
int NodeTree::FreeSubtree(int index) {
  if (!IsLive(index)) return -1;
  int direct = static_cast<int>(m_nodes[index - 1].children.size());
  std::vector<int> pending{index};
  while (!pending.empty()) {
    int s = pending.back();
    pending.pop_back();
    if (!IsLive(s)) continue;
    m_freeList.push_back(s);
    m_isFree[s - 1] = 1;
    const auto& children = m_nodes[s - 1].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
  return direct;
}

void NodeTree::Clear() {
  m_nodes.clear();
  m_cdataStore.clear();
  m_cdataMarker.clear();
  m_rootIndex = 0;
  m_freeList.clear();
  m_isFree.clear();
}

// --- loading -----------------------------------------------------------------

bool NodeTree::Load(std::string_view data, bool convertUtf8, bool quoteAware) {
  Clear();
  // A UTF-8 byte-order mark is not text before the first tag.
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  std::string converted, stashed;
  ConvertEncoding(data, converted, convertUtf8);
  if (StashCData(data, stashed) < 0) {
    Clear();
    return false;
  }
  return ParseMarkup(data, quoteAware);
}

// Text is UTF-8 inside, so the declaration decides only whether the bytes
// come in GBK: "gb2312" or "gbk" are converted from GBK; every other text is
// taken as UTF-8 (with or without `force`), invalid sequences repaired. The
// declared name may be quoted with single or double quotes and followed by
// further pseudo-attributes (standalone="yes").
bool NodeTree::ConvertEncoding(std::string_view& data, std::string& storage, bool /*force*/) const {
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
    return true;
  }
  if (!IsValidUtf8(data)) {
    storage = text::SanitizeUtf8(data);
    data = storage;
    return true;
  }
  return false;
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
// that nothing inside a section takes part in splitting at "<". Returns the
// number of sections, or -1 when the text cannot be read:
//  - a "<![CDATA[" without a following "]]>" is malformed (typically a cut-off
//    answer); treating the rest as content would silently drop every element
//    after it and make an inner element the root, so the load fails instead;
//  - when no free marker word was found after 100 attempts and the text holds
//    a section, its content could not be told apart from the text, so the
//    load fails too. Without any section no marker is needed.
int NodeTree::StashCData(std::string_view& data, std::string& storage) {
  m_cdataMarker = MakeMarker(data, m_markerLength);
  // Most answers hold no "!" at all; memchr rules a section out fastest.
  if (data.find('!') == std::string_view::npos) return 0;
  size_t start = FindText(data, kCDataOpen, 0);
  if (start == std::string::npos) return 0;
  if (m_cdataMarker.empty()) return -1;
  std::string out;
  out.reserve(data.size());
  size_t copied = 0;
  while (start != std::string::npos) {
    size_t contentFrom = start + kCDataOpen.size();
    size_t close = FindText(data, kCDataClose, contentFrom);
    if (close == std::string::npos) return -1;
    m_cdataStore.emplace_back(data.substr(contentFrom, close - contentFrom));
    out.append(data.substr(copied, start - copied));
    out += m_cdataMarker;
    out += ',';
    out += std::to_string(m_cdataStore.size());
    out += '.';
    copied = close + kCDataClose.size();
    start = FindText(data, kCDataOpen, copied);
  }
  out.append(data.substr(copied));
  storage.swap(out);
  data = storage;
  return static_cast<int>(m_cdataStore.size());
}

void NodeTree::RestoreCData(std::string_view value, std::string& out) const {
  if (m_cdataStore.empty() || m_cdataMarker.empty()) {
    out.assign(value);
    return;
  }
  size_t at = value.find(m_cdataMarker);
  if (at == std::string_view::npos) {
    out.assign(value);
    return;
  }
  size_t from = at + m_cdataMarker.size() + 1;
  size_t dot = from > value.size() ? std::string_view::npos : value.find('.', from);
  int n = 0;
  if (dot == std::string_view::npos || !ParseNumber(value.substr(from, dot - from), n) || n < 1 ||
      n > static_cast<int>(m_cdataStore.size())) {
    out.assign(value);
    return;
  }
  out = m_cdataStore[n - 1];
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

}  // namespace

bool NodeTree::ParseMarkup(std::string_view data, bool quoteAware) {
  // An element whose end tag has not come yet. Its record is built only when
  // it ends (its slot is known then), straight into the table: the name and
  // text stay views into `data` until that moment. A head with attributes
  // (or anything that needs rewriting) is parsed into `complex`, which holds
  // one record per open element of that kind, innermost last.
  struct OpenElement {
    std::string_view name;  // unused when isComplex
    std::string_view text;  // the raw text after the start tag; empty when blank
    size_t firstChild;      // where its children start in `children`
    bool isComplex;
    bool plainName;  // a non-empty name without any byte that an end tag's comparison skips
  };
  std::vector<OpenElement> open;
  open.reserve(64);
  std::vector<PathNode> complex;
  // Slots of the ended elements whose parent has not ended yet, innermost
  // element's children last; the document level's children stay at the bottom.
  std::vector<int> children;
  children.reserve(256);
  // Every element takes at least one "<"; reserving for half of them spares
  // the table from being moved while it grows.
  m_nodes.reserve(CountByte(data, '<') / 2 + 1);
  int counter = 0;
  std::string_view simpleName;
  // Stores the innermost open element, whose end tag matched: it takes the
  // next slot and becomes the last child of the element around it.
  auto CloseElement = [&](std::string_view name) {
    const OpenElement& element = open.back();
    int slot = ++counter;
    PathNode& node = m_nodes.emplace_back();
    if (element.isComplex) {
      node.name = std::move(complex.back().name);
      node.attributes = std::move(complex.back().attributes);
      complex.pop_back();
    } else {
      node.name.assign(name);
    }
    if (!element.text.empty()) RestoreCData(element.text, node.text);
    node.children.assign(children.begin() + static_cast<std::ptrdiff_t>(element.firstChild), children.end());
    for (int child : node.children) m_nodes[child - 1].parent = slot;
    node.index = slot;
    children.resize(element.firstChild);
    children.push_back(slot);
    open.pop_back();
  };
  bool ok = ForEachTagPiece(data, quoteAware, [&](std::string_view piece) {
    if (piece.empty() || piece[0] == '?' || piece[0] == '!') return true;
    if (IsSpace(piece[0]) && IsBlank(piece)) return true;
    const size_t size = piece.size();
    // The common end tag "/name>" of the innermost element, with at most
    // whitespace after it. A plain name holds no ">", double quote or "/", so
    // its ">" is the tag's end by the general rule as well.
    if (piece[0] == '/' && !open.empty() && open.back().plainName) {
      const OpenElement& element = open.back();
      const size_t gt = element.name.size() + 1;
      bool same =
          size > gt && piece[gt] == '>' && std::memcmp(piece.data() + 1, element.name.data(), element.name.size()) == 0;
      for (size_t i = gt + 1; i < size && same; ++i) same = IsSkippedInEndTag(piece[i]);
      if (same) {
        CloseElement(element.name);
        return true;
      }
    }
    // One pass over the head: where the first ">" is, and what kind of bytes
    // came before it. A double quote before any ">" leaves the general rule
    // of TagEnd to decide.
    size_t gt = 0;
    unsigned seen = 0;
    while (gt < size) {
      uint8_t kind = kTagClass[static_cast<unsigned char>(piece[gt])];
      if (kind & kTagStop) break;
      seen |= kind;
      ++gt;
    }
    if (gt == size || piece[gt] != '>') {
      gt = TagEnd(piece);
      if (gt == std::string_view::npos) return false;
      seen = kTagSplit | kTagSkipped;  // unknown: take the general paths
    }
    bool selfClosing = gt > 0 && piece[gt - 1] == '/';
    if (piece[0] == '/') {
      if (selfClosing || open.empty()) return false;
      const OpenElement& element = open.back();
      // The closing name is the whole piece without whitespace, "/" and ">",
      // so text after an end tag makes it differ.
      std::string_view name = element.isComplex ? std::string_view(complex.back().name) : element.name;
      size_t k = 0;
      for (char c : piece) {
        if (IsSkippedInEndTag(c)) continue;
        if (k >= name.size() || name[k] != c) return false;
        ++k;
      }
      if (k != name.size()) return false;
      CloseElement(name);
      return true;
    }
    std::string_view head = piece.substr(0, gt);
    if (seen & kTagSplit) {
      if (!ParseHead(head, simpleName, complex)) return false;
    } else {
      // A bare name (without the "/" of a self-closing tag).
      if (selfClosing) head.remove_suffix(1);
      simpleName = head;
    }
    if (selfClosing) {
      // A self-closing element keeps no text.
      int slot = ++counter;
      PathNode& node = m_nodes.emplace_back();
      if (simpleName.data()) {
        node.name.assign(simpleName);
      } else {
        node.name = std::move(complex.back().name);
        node.attributes = std::move(complex.back().attributes);
        complex.pop_back();
      }
      node.index = slot;
      children.push_back(slot);
      return true;
    }
    std::string_view text = piece.substr(gt + 1);
    // A text of whitespace only (the indentation before a child) is no text.
    if (IsBlank(text)) text = {};
    bool isComplex = simpleName.data() == nullptr;
    open.push_back(
        {simpleName, text, children.size(), isComplex, !isComplex && !simpleName.empty() && (seen & kTagSkipped) == 0});
    return true;
  });
  if (!ok) {
    Clear();
    return false;
  }
  m_isFree.assign(m_nodes.size(), 0);
  m_rootIndex = counter;
  return true;
}

// A head of one token (no space and no "=") is the name alone, without the "/"
// of a self-closing tag: `name` views it. Any other head is parsed into a new
// record at the end of `complex` (name and attributes) and `name` is left
// null. False on an attribute token without "=", with nothing added.
bool NodeTree::ParseHead(std::string_view head, std::string_view& name, std::vector<PathNode>& complex) const {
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
  PathNode node;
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

// --- paths -------------------------------------------------------------------

// An empty step reaches nothing, so "a//b", "/a" and "a/" reach nothing: such
// paths come only from a caller's mistake, and reading the empty step as the
// name "" could land on an unnamed node.
int NodeTree::ResolveStep(int current, std::string_view step) const {
  if (current >= 0 && !IsLive(current)) return -1;
  if (step.empty()) return -1;
  int n = 0;
  if (step.size() >= 2 && step[0] == '@' && step[1] == '#') {
    if (!ParseNumber(step.substr(2), n)) return -1;
    if (n == 0) return 0;
    return IsLive(n) ? n : -1;
  }
  if (step[0] == '@') {
    if (!ParseNumber(step.substr(1), n)) return -1;
    if (current < 0) return n == 1 ? 0 : -1;
    const auto& children = m_nodes[current - 1].children;
    return n >= 1 && n <= static_cast<int>(children.size()) ? children[n - 1] : -1;
  }
  if (current < 0) return IsLive(m_rootIndex) && m_nodes[m_rootIndex - 1].name == step ? 0 : -1;
  for (int child : m_nodes[current - 1].children)
    if (IsLive(child) && m_nodes[child - 1].name == step) return child;
  return -1;
}

int NodeTree::FindIndex(std::string_view path) const {
  int current = -1;
  size_t pos = 0;
  for (;;) {
    size_t slash = path.find('/', pos);
    std::string_view step = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    current = ResolveStep(current, step);
    if (current < 0) return -1;
    if (current == 0) current = m_rootIndex;
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return current >= 1 ? current : -1;
}

bool NodeTree::FindNode(std::string_view path, PathNode& node) const {
  node.attributes.clear();
  node.children.clear();
  int index = FindIndex(path);
  if (index < 1) return false;
  node = m_nodes[index - 1];
  return true;
}

// --- serialisation -------------------------------------------------------------

std::string NodeTree::ToXml() const {
  std::string out;
  AppendNodeXml(0, out);
  return out;
}

// Written with an explicit stack: a loaded document may nest deeper than the
// call stack would allow. Nothing is escaped; a text holding "<" goes into a
// CDATA section.
void NodeTree::AppendNodeXml(int index, std::string& out) const {
  if (index == 0) {
    if (NodeName(0).empty()) return;
    out.assign(kDeclaration);
    index = m_rootIndex;
  }
  if (!IsLive(index)) return;
  auto openTag = [&](const PathNode& node) {
    out += '<';
    out += node.name;
    for (const auto& attr : node.attributes) {
      out += ' ';
      out += attr.name;
      out += "=\"";
      out += attr.value;
      out += '"';
    }
    out += '>';
    if (node.text.find('<') != std::string::npos) {
      out += kCDataOpen;
      out += node.text;
      out += kCDataClose;
    } else {
      out += node.text;
    }
  };
  std::vector<std::pair<int, size_t>> stack;  // slot, next child position
  openTag(m_nodes[index - 1]);
  stack.emplace_back(index, 0);
  while (!stack.empty()) {
    auto& [slot, next] = stack.back();
    const PathNode& node = m_nodes[slot - 1];
    if (next < node.children.size()) {
      int child = node.children[next++];
      if (!IsLive(child)) continue;
      openTag(m_nodes[child - 1]);
      stack.emplace_back(child, 0);
      continue;
    }
    out += "</";
    out += node.name;
    out += '>';
    stack.pop_back();
  }
}

}  // namespace varnel::pathdoc
