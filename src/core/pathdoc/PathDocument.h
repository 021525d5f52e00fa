#pragma once
// A small markup document read by slash-separated paths. The copy engine loads
// every open-API answer into one and reads values out of it:
//
//   PathDocument doc;
//   doc.LoadText(bytes, true, true);
//   std::string subject = doc.GetText("rsp/Responses/Response/Result/result/toReturn/subject");
//
// A path is a list of steps separated by "/":
//   name   the first child of that name (as the first step: the root, if it has that name)
//   @N     the N-th child, from 1 (as the first step only "@1", the root)
//   @#N    the node in slot N wherever it is ("@#0" is the root)
// A path with an empty step ("a//b", "/a", "a/") reaches nothing, and so does
// "@" or "@#" followed by anything but decimal digits ("@2x").
//
// Texts are UTF-8. Entities stay as written ("&amp;" is not decoded); a
// node's text is what follows its start tag up to the next "<". Failures are
// results: false, 0, "" or empty lists; nothing throws.

#include <string>
#include <string_view>
#include <vector>

#include "core/pathdoc/LoadResult.h"
#include "core/pathdoc/NodeTree.h"

namespace varnel::pathdoc {

class PathDocument {
 public:
  PathDocument() = default;

  // Releases everything (the document becomes empty).
  void Destroy();
  // A deep copy.
  PathDocument Clone() const;
  // A document holding only an empty root element named rootName; false
  // (document unchanged) when the name is empty or starts with "@", "<" or
  // whitespace.
  bool NewDocument(std::string_view rootName);
  // Reads markup bytes. A text declaring gb2312 or GBK is converted from
  // GBK, every other text is taken as UTF-8 (invalid sequences become U+FFFD).
  // quoteAware keeps "<" inside double quotes from starting a tag. The result
  // tells how it went (false as a bool, with the document left empty, on
  // malformed markup: text before the first tag, a tag without ">", an end
  // tag that closes nothing or the wrong element, an attribute without "=",
  // an unterminated CDATA section) and where the problem lies.
  LoadResult LoadText(std::string_view data, bool convertUtf8 = true, bool quoteAware = true);
  // The same, the document keeping the bytes: a large text they hold as it
  // stands is read where it lies instead of being copied (see TakeText).
  LoadResult LoadTextKept(std::string&& data, bool convertUtf8 = true, bool quoteAware = true);
  // The text of the node a path reaches, handed over with the bytes it lies
  // in when LoadTextKept kept them and read it there: `bytes` becomes the whole
  // input and the text is the `size` bytes at `offset`; the node's text is
  // empty afterwards. False, with nothing changed, for any other text.
  bool TakeText(std::string_view path, std::string& bytes, size_t& offset, size_t& size);
  // How the last LoadText went: its status, where the problem lies, how the
  // bytes were taken. Empty before the first load.
  const LoadResult& LastLoad() const { return m_lastLoad; }
  // Writes ToBytes() to the file (atomically); false when that fails.
  bool SaveToFile(const std::string& fileName) const;
  // Empties the document.
  void Clear();
  // The root's name; false and "" for an empty document.
  bool TryGetRootName(std::string& name) const;
  // Number of children of the node reached (0 when none); result = reached.
  bool TryCountChildren(std::string_view path, int& count) const;
  // Names of the children of the node reached, in order; `names` is
  // emptied first. Result = reached.
  bool ListChildNames(std::string_view path, std::vector<std::string>& names) const;
  // The text of the node reached; "" when nothing is reached.
  std::string GetText(std::string_view path) const;
  // Attribute names of the node reached; `names` is emptied first.
  bool ListAttributeNames(std::string_view path, std::vector<std::string>& names) const;
  // Value of the first attribute named attrName; false (value untouched)
  // when the node or the attribute is missing.
  bool GetAttribute(std::string_view path, std::string_view attrName, std::string& value) const;
  // Appends a child element to the node reached.
  bool AddChild(std::string_view path, std::string_view name, std::string_view text);
  // Appends an attribute (duplicates allowed).
  bool AddAttribute(std::string_view path, std::string_view attrName, std::string_view value);
  // Removes the node reached with its subtree. The root is never removed
  // (the result is still true when the path reaches it).
  bool RemoveNode(std::string_view path);
  // Removes the first attribute named attrName; true when both were found.
  bool RemoveAttribute(std::string_view path, std::string_view attrName);
  // Rename the node reached; replace its text.
  bool SetName(std::string_view path, std::string_view newName);
  bool SetText(std::string_view path, std::string_view text);
  // Rename the first attribute named attrName, or set its value;
  // false when the node or the attribute is missing (never adds one).
  bool RenameAttribute(std::string_view path, std::string_view attrName, std::string_view newName);
  bool SetAttribute(std::string_view path, std::string_view attrName, std::string_view value);
  // The root's name, "" for an empty document.
  std::string GetRootName(bool* found = nullptr) const;
  // Number of children of the node reached, 0 when nothing is reached.
  int CountChildren(std::string_view path, bool* found = nullptr) const;
  // Number of attributes of the node reached, 0 when nothing is reached.
  int CountAttributes(std::string_view path, bool* found = nullptr) const;
  // ToXml() as GBK bytes, matching its "gb2312" declaration, so that
  // LoadText(ToBytes()) gives the same document back.
  std::string ToBytes() const;
  // A deep copy of the tree.
  NodeTree GetTree() const { return m_tree; }
  // Replaces the tree by a deep copy of `tree`; returns the new tree.
  const NodeTree& SetTree(const NodeTree& tree);

  // The document as markup text (UTF-8, headed by the "gb2312" declaration).
  std::string ToXml() const { return m_tree.ToXml(); }
  // Direct access for callers that need the node-table primitives.
  const NodeTree& Tree() const { return m_tree; }
  NodeTree& Tree() { return m_tree; }

 private:
  NodeTree m_tree;
  LoadResult m_lastLoad;
};

}  // namespace varnel::pathdoc
