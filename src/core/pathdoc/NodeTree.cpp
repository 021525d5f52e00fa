// The node table (slots, free list, edits) and the slash-separated paths
// that find nodes in it.

#include <algorithm>

#include "pathdoc/ByteScan.h"
#include "pathdoc/NodeTree.h"

namespace varnel::pathdoc {

using namespace scan;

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
    m_nodes.emplace_back().index = 1;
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

}  // namespace varnel::pathdoc
