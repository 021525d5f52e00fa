// Writes a NodeTree back as one line of markup.

#include <cstring>
#include <utility>

#include "core/pathdoc/MarkupForms.h"
#include "core/pathdoc/NodeTree.h"

namespace varnel::pathdoc {

std::string NodeTree::ToXml() const {
  std::string out;
  AppendNodeXml(0, out);
  return out;
}

// Written with an explicit stack: a loaded document may nest deeper than the
// call stack would allow. Nothing is escaped; a text holding "<" goes into a
// CDATA section. The walk runs twice, first only adding up the size, so that
// the text is then copied into room made once.
void NodeTree::AppendNodeXml(int index, std::string& out) const {
  if (index == 0) {
    if (NameView(0).empty()) return;
    out.assign(kDeclaration);
    index = m_rootIndex;
  }
  if (!IsLive(index)) return;
  std::vector<std::pair<int, size_t>> stack;  // slot, next child position
  auto walk = [&](auto&& put) {
    auto openTag = [&](const Slot& slot) {
      put("<", 1);
      put(m_chars.data() + slot.nameAt, slot.nameSize);
      if (slot.attributes >= 0) {
        for (const auto& attr : m_attributeSets[slot.attributes]) {
          put(" ", 1);
          put(attr.name.data(), attr.name.size());
          put("=\"", 2);
          put(attr.value.data(), attr.value.size());
          put("\"", 1);
        }
      }
      put(">", 1);
      const std::string_view text = Chars(slot.textAt, slot.textSize);
      if (text.find('<') != std::string_view::npos) {
        put(kCDataOpen.data(), kCDataOpen.size());
        put(text.data(), text.size());
        put(kCDataClose.data(), kCDataClose.size());
      } else {
        put(text.data(), text.size());
      }
    };
    openTag(m_slots[index - 1]);
    stack.emplace_back(index, 0);
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      const Slot& slot = m_slots[at - 1];
      if (next < slot.childCount) {
        const int child = m_childPool[slot.childAt + next++];
        if (!IsLive(child)) continue;
        openTag(m_slots[child - 1]);
        stack.emplace_back(child, 0);
        continue;
      }
      put("</", 2);
      put(m_chars.data() + slot.nameAt, slot.nameSize);
      put(">", 1);
      stack.pop_back();
    }
  };
  size_t size = 0;
  walk([&size](const char*, size_t n) { size += n; });
  const size_t from = out.size();
  out.resize(from + size);
  char* to = out.data() + from;
  walk([&to](const char* bytes, size_t n) {
    std::memcpy(to, bytes, n);
    to += n;
  });
}

}  // namespace varnel::pathdoc
