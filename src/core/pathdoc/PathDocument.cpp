#include "pathdoc/PathDocument.h"

#include "text/AtomicFile.h"
#include "text/Gbk.h"

namespace varnel::pathdoc {

namespace {
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

void PathDocument::Destroy() { m_tree.Destroy(); }

PathDocument PathDocument::Clone() const { return *this; }

bool PathDocument::NewDocument(std::string_view rootName) {
  if (rootName.empty() || rootName[0] == '@' || rootName[0] == '<' || IsSpace(rootName[0])) return false;
  int root = m_tree.NewNode();
  return m_tree.UpdateNode(root, std::string(rootName));
}

bool PathDocument::LoadText(std::string_view data, bool convertUtf8, bool quoteAware) {
  m_lastLoad = m_tree.Load(data, convertUtf8, quoteAware);
  return m_lastLoad.Ok();
}

bool PathDocument::SaveToFile(const std::string& fileName) const {
  return static_cast<bool>(text::WriteFileAtomically(fileName, ToBytes()));
}

void PathDocument::Clear() { m_tree.Clear(); }

bool PathDocument::TryGetRootName(std::string& name) const {
  const PathNode* root = m_tree.NodeAt(0);
  name = root ? root->name : std::string();
  return root != nullptr;
}

bool PathDocument::TryCountChildren(std::string_view path, int& count) const {
  const PathNode* node = m_tree.NodeAt(m_tree.FindIndex(path));
  count = node ? static_cast<int>(node->children.size()) : 0;
  return node != nullptr;
}

bool PathDocument::ListChildNames(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (!node) return false;
  for (int child : node->children) names.push_back(m_tree.NodeName(child));
  return true;
}

std::string PathDocument::GetText(std::string_view path) const {
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  return node ? node->text : std::string();
}

bool PathDocument::ListAttributeNames(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (!node) return false;
  for (const auto& attr : node->attributes) names.push_back(attr.name);
  return true;
}

bool PathDocument::GetAttribute(std::string_view path, std::string_view attrName, std::string& value) const {
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (!node) return false;
  for (const auto& attr : node->attributes) {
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
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  int slot = m_tree.NewNode(index);
  if (slot < 1) return false;
  return m_tree.UpdateNode(slot, std::string(name), std::string(text));
}

bool PathDocument::AddAttribute(std::string_view path, std::string_view attrName, std::string_view value) {
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (!node) return false;
  auto attributes = node->attributes;
  attributes.push_back({std::string(attrName), std::string(value)});
  return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
}

bool PathDocument::RemoveNode(std::string_view path) {
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  m_tree.DeleteNode(index);  // refuses the root; the path was still found
  return true;
}

bool PathDocument::RemoveAttribute(std::string_view path, std::string_view attrName) {
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (!node) return false;
  auto attributes = node->attributes;
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it->name == attrName) {
      attributes.erase(it);
      return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

bool PathDocument::SetName(std::string_view path, std::string_view newName) {
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  return m_tree.UpdateNode(index, std::string(newName));
}

bool PathDocument::SetText(std::string_view path, std::string_view text) {
  int index = m_tree.FindIndex(path);
  if (index < 1) return false;
  return m_tree.UpdateNode(index, std::nullopt, std::string(text));
}

bool PathDocument::RenameAttribute(std::string_view path, std::string_view attrName, std::string_view newName) {
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (!node) return false;
  auto attributes = node->attributes;
  for (auto& attr : attributes) {
    if (attr.name == attrName) {
      attr.name = std::string(newName);
      return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

bool PathDocument::SetAttribute(std::string_view path, std::string_view attrName, std::string_view value) {
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (!node) return false;
  auto attributes = node->attributes;
  for (auto& attr : attributes) {
    if (attr.name == attrName) {
      attr.value = std::string(value);
      return m_tree.UpdateNode(index, std::nullopt, std::nullopt, attributes);
    }
  }
  return false;
}

std::string PathDocument::GetRootName(bool* found) const {
  std::string name;
  bool ok = TryGetRootName(name);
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
  int index = m_tree.FindIndex(path);
  const PathNode* node = index > 0 ? m_tree.NodeAt(index) : nullptr;
  if (found) *found = node != nullptr;
  return node ? static_cast<int>(node->attributes.size()) : 0;
}

std::string PathDocument::ToBytes() const { return text::Utf8ToGbk(m_tree.ToXml()); }

const NodeTree& PathDocument::SetTree(const NodeTree& tree) {
  m_tree = tree;
  return m_tree;
}

}  // namespace varnel::pathdoc
