/*
 * Answers and edits a markup document addressed by slash-separated paths, on top of one NodeTree,
 * and turns it into GBK bytes for saving. Each call first turns its path into a slot: the reads
 * and the attribute edits go through Reached, which also requires a live slot, while AddChild,
 * RemoveNode, SetName and SetText accept any positive FindIndex result and leave liveness to
 * NodeTree. Attribute edits copy the node's list, change the copy and write the whole list back
 * through UpdateNode. The last load's result is kept in m_lastLoad.
 */
#include "core/pathdoc/PathDocument.h"

#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace varnel::pathdoc {

namespace {
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The live slot a path reaches, -1 when it reaches none.
int Reached(const NodeTree& tree, std::string_view path) {
  const int index = tree.FindIndex(path);
  // Index 0 is refused because the tree reads slot 0 as "the root", so a path reaching nothing
  // must never turn into it; NodeState rejects slots that are not live.
  return index > 0 && tree.NodeState(index) >= 0 ? index : -1;
}
}  // namespace

void PathDocument::Destroy() { m_tree.Destroy(); }

PathDocument PathDocument::Clone() const { return *this; }

bool PathDocument::NewDocument(std::string_view rootName) {
  // Only the first byte is checked: "a b" passes, while " a" and "@a" are refused before anything
  // is cleared.
  if (rootName.empty() || rootName[0] == '@' || rootName[0] == '<' || IsSpace(rootName[0])) return false;
  // NewNode without a parent clears the tree, so any earlier content is gone from here on.
  int root = m_tree.NewNode();
  return m_tree.UpdateNode(root, std::string(rootName));
}

LoadResult PathDocument::LoadText(std::string_view data, bool convertUtf8, bool quoteAware) {
  // Kept, so that a later call can still read how the last load went.
  m_lastLoad = m_tree.Load(data, convertUtf8, quoteAware);
  return m_lastLoad;
}

LoadResult PathDocument::LoadTextKept(std::string&& data, bool convertUtf8, bool quoteAware) {
  m_lastLoad = m_tree.LoadKept(std::move(data), convertUtf8, quoteAware);
  return m_lastLoad;
}

bool PathDocument::TakeText(std::string_view path, std::string& bytes, size_t& offset, size_t& size) {
  const int index = Reached(m_tree, path);
  // When NodeTree::TakeText declines, the outputs and the node are left as they were.
  return index > 0 && m_tree.TakeText(index, bytes, offset, size);
}

bool PathDocument::SaveToFile(const std::string& fileName) const {
  return static_cast<bool>(text::WriteFileAtomically(fileName, ToBytes()));
}

void PathDocument::Clear() { m_tree.Clear(); }

bool PathDocument::TryGetRootName(std::string& name) const {
  // True only when a root is live; after Clear the root index is 0 and the state is not 0.
  const bool found = m_tree.NodeState(m_tree.RootIndex()) == 0;
  name = found ? std::string(m_tree.NameView(0)) : std::string();
  return found;
}

bool PathDocument::TryCountChildren(std::string_view path, int& count) const {
  const int index = Reached(m_tree, path);
  // The count is 0 both for a leaf and for a path that reaches nothing; the return value tells
  // them apart.
  count = index > 0 ? static_cast<int>(m_tree.Children(index).size()) : 0;
  return index > 0;
}

bool PathDocument::ListChildNames(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const int index = Reached(m_tree, path);
  if (index < 1) return false;
  // Names come in child order and repeat when siblings share a name.
  for (int child : m_tree.Children(index)) names.emplace_back(m_tree.NameView(child));
  return true;
}

std::string PathDocument::GetText(std::string_view path) const {
  const int index = Reached(m_tree, path);
  return index > 0 ? std::string(m_tree.TextView(index)) : std::string();
}

bool PathDocument::ListAttributeNames(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const int index = Reached(m_tree, path);
  if (index < 1) return false;
  for (const auto& attr : m_tree.Attributes(index)) names.push_back(attr.name);
  return true;
}

bool PathDocument::GetAttribute(std::string_view path, std::string_view attrName, std::string& value) const {
  const int index = Reached(m_tree, path);
  if (index < 1) return false;
  for (const auto& attr : m_tree.Attributes(index)) {
    // Exact byte comparison; the first attribute with that name wins.
    if (attr.name == attrName) {
      value = attr.value;
      return true;
    }
  }
  return false;
}

// The edits below refuse a path that reaches nothing and leave the tree as it
// was: applying them to "the root" instead would rename, fill or extend a node
// the caller never named.
bool PathDocument::AddChild(std::string_view path, std::string_view name, std::string_view text) {
  // A dead slot gets through here, but NewNode returns -1 for a parent that is not live.
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  int slot = m_tree.NewNode(index);
  if (slot < 1) return false;
  return m_tree.UpdateNode(slot, std::string(name), std::string(text));
}

namespace {
std::vector<NodeAttribute> AttributesOf(const NodeTree& tree, int index) {
  const auto attributes = tree.Attributes(index);
  return std::vector<NodeAttribute>(attributes.begin(), attributes.end());
}
}  // namespace

bool PathDocument::AddAttribute(std::string_view path, std::string_view attrName, std::string_view value) {
  const int index = Reached(m_tree, path);
  if (index < 1) return false;
  // A copy is needed because the span from Attributes is only valid until UpdateNode changes the
  // tree.
  auto attributes = AttributesOf(m_tree, index);
  // No check for an existing name: adding "id" twice leaves two "id" attributes.
  attributes.push_back({std::string(attrName), std::string(value)});
  return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
}

bool PathDocument::RemoveNode(std::string_view path) {
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  // DeleteNode puts the whole subtree of the node on the free list, not just the node.
  m_tree.DeleteNode(index);  // refuses the root; the path was still found
  return true;
}

bool PathDocument::RemoveAttribute(std::string_view path, std::string_view attrName) {
  const int index = Reached(m_tree, path);
  if (index < 1) return false;
  auto attributes = AttributesOf(m_tree, index);
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it->name == attrName) {
      // Only the first attribute of that name is removed; returning at once means the erased
      // iterator is never advanced.
      attributes.erase(it);
      return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

bool PathDocument::SetName(std::string_view path, std::string_view newName) {
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  // The new name is not held to the first-byte rules that NewDocument applies.
  return m_tree.UpdateNode(index, std::string(newName));
}

bool PathDocument::SetText(std::string_view path, std::string_view text) {
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  return m_tree.UpdateNode(index, std::nullopt, std::string(text));
}

bool PathDocument::RenameAttribute(std::string_view path, std::string_view attrName, std::string_view newName) {
  const int index = Reached(m_tree, path);
  if (index < 1) return false;
  auto attributes = AttributesOf(m_tree, index);
  for (auto& attr : attributes) {
    if (attr.name == attrName) {
      attr.name = std::string(newName);
      return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

bool PathDocument::SetAttribute(std::string_view path, std::string_view attrName, std::string_view value) {
  const int index = Reached(m_tree, path);
  if (index < 1) return false;
  auto attributes = AttributesOf(m_tree, index);
  for (auto& attr : attributes) {
    if (attr.name == attrName) {
      // An attribute that is missing is not added: the call returns false and the tree is
      // unchanged.
      attr.value = std::string(value);
      return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

std::string PathDocument::GetRootName(bool* found) const {
  std::string name;
  bool ok = TryGetRootName(name);
  // `found` may be null when the caller only wants the name.
  if (found) *found = ok;
  return name;
}

int PathDocument::CountChildren(std::string_view path, bool* found) const {
  int count = 0;
  bool ok = TryCountChildren(path, count);
  if (found) *found = ok;
  return count;
}

int PathDocument::CountAttributes(std::string_view path, bool* found) const {
  const int index = Reached(m_tree, path);
  // A path that reaches nothing and a node without attributes both give 0; only `found` tells them
  // apart.
  if (found) *found = index > 0;
  return index > 0 ? static_cast<int>(m_tree.Attributes(index).size()) : 0;
}

// ToXml's text is UTF-8 under a gb2312 declaration; converting it here makes the bytes match what
// the declaration promises.
std::string PathDocument::ToBytes() const { return text::Utf8ToGbk(m_tree.ToXml()); }

const NodeTree& PathDocument::SetTree(const NodeTree& tree) {
  // A copy of the whole tree, stores and free list included; the returned reference is this
  // document's own copy.
  m_tree = tree;
  return m_tree;
}

}  // namespace varnel::pathdoc
