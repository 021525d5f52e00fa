// Writes a NodeTree back as one line of markup.

#include <utility>

#include "pathdoc/MarkupForms.h"
#include "pathdoc/NodeTree.h"

namespace varnel::pathdoc {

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
    if (NameView(0).empty()) return;
    out.assign(kDeclaration);
    index = m_rootIndex;
  }
  if (!IsLive(index)) return;
  auto openTag = [&](int slot) {
    out += '<';
    out += NameView(slot);
    for (const auto& attr : Attributes(slot)) {
      out += ' ';
      out += attr.name;
      out += "=\"";
      out += attr.value;
      out += '"';
    }
    out += '>';
    const std::string_view text = TextView(slot);
    if (text.find('<') != std::string_view::npos) {
      out += kCDataOpen;
      out += text;
      out += kCDataClose;
    } else {
      out += text;
    }
  };
  std::vector<std::pair<int, size_t>> stack;  // slot, next child position
  openTag(index);
  stack.emplace_back(index, 0);
  while (!stack.empty()) {
    auto& [slot, next] = stack.back();
    const auto children = Children(slot);
    if (next < children.size()) {
      int child = children[next++];
      if (!IsLive(child)) continue;
      openTag(child);
      stack.emplace_back(child, 0);
      continue;
    }
    out += "</";
    out += NameView(slot);
    out += '>';
    stack.pop_back();
  }
}

}  // namespace varnel::pathdoc
