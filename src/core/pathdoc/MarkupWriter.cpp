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
