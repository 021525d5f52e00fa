// The tolerant reader that fills a NodeTree from XML-shaped text: encoding
// declaration, CDATA sections set aside, then one walk over the tags (the
// walk itself is in MarkupTagWalk.cpp), and the heads of start tags.

#include <algorithm>
#include <chrono>
#include <random>

#include "core/pathdoc/ByteScan.h"
#include "core/pathdoc/MarkupForms.h"
#include "core/pathdoc/NodeTree.h"
#include "core/text/Gbk.h"

namespace varnel::pathdoc {

using namespace scan;

namespace {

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
  return LoadView(data, convertUtf8, quoteAware);
}

LoadResult NodeTree::LoadKept(std::string&& data, bool convertUtf8, bool quoteAware) {
  Clear();
  m_source = std::move(data);
  return LoadView(m_source, convertUtf8, quoteAware);
}

LoadResult NodeTree::LoadView(std::string_view data, bool convertUtf8, bool quoteAware) {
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
    // With the input kept, its large texts stay in it: the store starts
    // small and grows with what is copied.
    const size_t copied = m_source.empty() ? data.size() : std::min(data.size(), 16 * kLargeText);
    const size_t slots = survey.lessThan / 2 + 1, chars = copied + sectionBytes;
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
