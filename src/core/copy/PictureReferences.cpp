#include "core/copy/PictureReferences.h"

#include <cstring>

#include "core/text/TextRoutines.h"

namespace varnel::copy {
namespace {

constexpr std::string_view kScheme = "http://";

bool StartsWithSchemeNoCase(const char* at, const char* end) {
  if (static_cast<size_t>(end - at) < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = at[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kScheme[i]) return false;
  }
  return true;
}

bool HoldsQuote(std::string_view text) { return text.find('"') != std::string_view::npos; }

// A piece of the rebuilt text: either kept text of the original, or a
// replacement.
struct Edit {
  size_t offset, length;
  const std::string* with;
};

}  // namespace

ReferenceRewrite::ReferenceRewrite(std::string_view description, const DescriptionAddresses& found)
    : m_text(description) {
  for (const auto* list : {&found.images, &found.backgrounds})
    for (const std::string& address : *list)
      if (HoldsQuote(address)) return;
  if (!found.validUtf8) return;
  // One walk over the quotes: every run must be of even length, and each
  // run followed by "http://" opens a reference that the next quote closes.
  const char* const begin = description.data();
  const char* const end = begin + description.size();
  const char* at = begin;
  while (const char* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<size_t>(end - at)))) {
    const char* after = quote;
    while (after < end && *after == '"') ++after;
    if ((after - quote) % 2 != 0) {
      m_references.clear();
      return;
    }
    at = after;
    if (!StartsWithSchemeNoCase(after, end)) continue;
    const char* close = static_cast<const char*>(std::memchr(after, '"', static_cast<size_t>(end - after)));
    if (!close) break;
    m_references.push_back({static_cast<size_t>(after - begin), static_cast<size_t>(close - after)});
    at = close;
  }
  m_exact = true;
}

bool ReferenceRewrite::Replaced(std::string_view addressPart) const {
  return m_replacements.count(text::AsciiLower(addressPart)) != 0;
}

void ReferenceRewrite::Replace(std::string_view addressPart, std::string_view with) {
  m_replacements.emplace(text::AsciiLower(addressPart), std::string(with));
}

bool ReferenceRewrite::SecondPassKnown() const {
  for (const Reference& ref : m_references) {
    const std::string_view address = m_text.substr(ref.offset, ref.length);
    if (text::FindNoCase(address, "bac") != std::string_view::npos && Replaced(address.substr(kScheme.size())))
      return false;
  }
  return true;
}

std::vector<std::string> ReferenceRewrite::BackgroundsLeft(const DescriptionAddresses& found) const {
  std::vector<std::string> left;
  for (const std::string& address : found.backgrounds)
    if (!Replaced(address)) left.push_back(address);
  return left;
}

void ReferenceRewrite::ApplyTo(std::string& description) const {
  if (m_replacements.empty()) return;
  std::vector<Edit> edits;
  for (const Reference& ref : m_references) {
    const std::string key = text::AsciiLower(m_text.substr(ref.offset + kScheme.size(), ref.length - kScheme.size()));
    if (const auto it = m_replacements.find(key); it != m_replacements.end())
      edits.push_back({ref.offset, ref.length, &it->second});
  }
  if (edits.empty()) return;

  // The text is rewritten where it lies. Each kept piece moves by the sum of
  // the size changes before it: those that move towards the front are moved
  // first, front to back, then those that move towards the end, back to
  // front; neither overwrites a piece not yet moved. The replacements go in
  // last, into the gaps.
  struct Piece {
    size_t from, length, to;
  };
  std::vector<Piece> pieces;
  pieces.reserve(edits.size() + 1);
  size_t from = 0, to = 0;
  for (const Edit& edit : edits) {
    pieces.push_back({from, edit.offset - from, to});
    to += edit.offset - from + edit.with->size();
    from = edit.offset + edit.length;
  }
  pieces.push_back({from, description.size() - from, to});
  const size_t newSize = to + description.size() - from;

  if (newSize > description.size()) description.resize(newSize);
  char* const data = description.data();
  for (const Piece& piece : pieces)
    if (piece.to < piece.from) std::memmove(data + piece.to, data + piece.from, piece.length);
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
    if (it->to > it->from) std::memmove(data + it->to, data + it->from, it->length);
  for (size_t i = 0; i < edits.size(); ++i)
    std::memcpy(data + pieces[i].to + pieces[i].length, edits[i].with->data(), edits[i].with->size());
  description.resize(newSize);
}

}  // namespace varnel::copy
