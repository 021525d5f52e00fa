#pragma once
// The node table behind PathDocument: a flat array of element records
// addressed by slot numbers (from 1), with a free list of released slots.
// The table and its paths are in NodeTree.cpp; the tolerant reader that fills
// it from XML-shaped text in MarkupReader.cpp (its byte scanners in
// ByteScan.h); writing it back as markup in MarkupWriter.cpp.
//
// Texts are UTF-8 inside. The reader works on bytes; see Load for how the
// input's declared encoding is handled.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pathdoc/LoadResult.h"

namespace varnel::pathdoc {

namespace scan {
struct TextSurvey;
}

struct NodeAttribute {
  std::string name;
  std::string value;
  bool operator==(const NodeAttribute&) const = default;
};

// One element. Records handed out by GetNode are copies.
struct PathNode {
  // Each member built on its own: a value-initialised record would first be
  // cleared as a whole, with a block fill that costs more than the members'
  // own construction, once per element of every load.
  PathNode() noexcept {}

  std::string name;
  std::string text;                       // the element's own text; may be empty
  std::vector<NodeAttribute> attributes;  // in the order written
  std::vector<int> children;              // slots of the child elements, in order
  int parent = 0;                         // slot of the parent; 0 for the root
  int index = 0;                          // the node's own slot
};

class NodeTree {
 public:
  NodeTree() = default;

  // --- node-table primitives ------------------------------------------------
  // -1 for a slot that is not live, 0 for the root, 1 for any other live slot.
  int NodeState(int index) const;
  // A copy of the record in slot `index` (0 = the root); false when not live.
  bool GetNode(int index, PathNode& node) const;
  // The name of a live slot (0 = the root); "" otherwise.
  std::string NodeName(int index) const;
  // Without a parent: clears the tree and creates a lone root in slot 1.
  // With a parent (0 = the root): a new last child, reusing the oldest freed
  // slot first; -1 when the parent is not live.
  int NewNode(std::optional<int> parent = std::nullopt);
  // Sets each given field of a live slot (0 = the root); moveBy swaps the node
  // with the sibling that many places away when that sibling exists.
  bool UpdateNode(int index, const std::optional<std::string>& name = std::nullopt,
                  const std::optional<std::string>& text = std::nullopt,
                  const std::optional<std::vector<NodeAttribute>>& attributes = std::nullopt,
                  std::optional<int> moveBy = std::nullopt);
  // Unlinks a live non-root slot from its parent and frees its subtree.
  // Returns NodeState(index) when that is below 1 (root and dead slots are
  // refused), otherwise the number of the node's direct children.
  int DeleteNode(int index);
  // Puts `index` and its whole subtree on the free list (preorder); returns
  // the number of direct children.
  int FreeSubtree(int index);

  // --- loading -------------------------------------------------------------
  // Clears, reads the declared encoding, stashes CDATA sections and parses.
  // On the malformations the reader checks for, the tree is left empty and the
  // result says which one it met and where.
  LoadResult Load(std::string_view data, bool convertUtf8, bool quoteAware);
  // Empties everything; rootIndex becomes 0.
  void Clear();

  // --- paths ---------------------------------------------------------------
  // The slot a slash-separated path reaches, -1 when it reaches nothing.
  int FindIndex(std::string_view path) const;
  // A copy of the node a path reaches; false when it reaches nothing.
  bool FindNode(std::string_view path, PathNode& node) const;
  // The record of a live slot without copying it (0 = the root); nullptr when
  // the slot is not live. The pointer is valid until the next change.
  const PathNode* NodeAt(int index) const;

  // --- serialisation -------------------------------------------------------
  // The whole document as one line of markup headed by the "gb2312"
  // declaration (the text itself is UTF-8; PathDocument::ToBytes gives the
  // GBK bytes that the declaration promises). "" for an empty document.
  std::string ToXml() const;
  // Writes one subtree onto `out`; index 0 replaces `out` with the
  // declaration followed by the whole document.
  void AppendNodeXml(int index, std::string& out) const;
  NodeTree Clone() const { return *this; }
  void Destroy() { Clear(); }

  int RootIndex() const { return m_rootIndex; }
  int SlotCount() const { return static_cast<int>(m_nodes.size()); }
  const std::vector<int>& FreeList() const { return m_freeList; }
  const std::vector<std::string>& CDataStore() const { return m_cdataStore; }
  const std::string& CDataMarker() const { return m_cdataMarker; }

  // "@" followed by `length` random capital letters that do not occur in
  // `data`; "" after 100 attempts that all occurred.
  static std::string MakeMarker(std::string_view data, int length = 5);
  // Splits at every `separator` byte outside double quotes (a double quote
  // toggles); the separator is not kept.
  static std::vector<std::string> SplitOutsideQuotes(std::string_view data, char separator);
  // Length of the CDATA placeholder word used by Load; tests shorten it to
  // reach the case where no free word can be found.
  void SetMarkerLength(int length) { m_markerLength = length; }

 private:
  // Encoding conversion and CDATA stashing leave `data` viewing the input when
  // they change nothing, and viewing `storage` (which they fill) when they do.
  // Also surveys the text that comes out (see ByteScan.h).
  InputEncoding ConvertEncoding(std::string_view& data, std::string& storage, bool force,
                                scan::TextSurvey& survey) const;
  // Where a section was, before and after it was replaced by its placeholder.
  struct StashedSection {
    size_t from, to;                // the section in the text before stashing
    size_t stashedFrom, stashedTo;  // its placeholder in the text after
  };
  // Loaded, or why the text cannot be read (`at`: where, in the text as given).
  LoadStatus StashCData(std::string_view& data, std::string& storage, const scan::TextSurvey& survey,
                        std::vector<StashedSection>& sections, size_t& at);
  void RestoreCData(std::string_view value, std::string& out) const;
  // Loaded, Empty or Unclosed, else the malformation met; `at` is where.
  LoadStatus ParseMarkup(std::string_view data, bool quoteAware, size_t& at);
  bool ParseHead(std::string_view head, std::string_view& name, std::vector<PathNode>& complex) const;
  int ResolveStep(int current, std::string_view step) const;
  bool IsLive(int index) const;

  std::vector<PathNode> m_nodes;          // slot s lives in m_nodes[s - 1]
  std::vector<std::string> m_cdataStore;  // CDATA contents of the last load
  std::string m_cdataMarker;              // placeholder word of the last load
  int m_rootIndex = 0;
  std::vector<int> m_freeList;  // released slots, oldest first
  std::vector<char> m_isFree;   // m_isFree[s - 1]: slot s is on the free list
  int m_markerLength = 5;
};

}  // namespace varnel::pathdoc
