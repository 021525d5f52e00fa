#pragma once
// The node table behind PathDocument: a flat array of element records
// addressed by slot numbers (from 1), with a free list of released slots.
// The table and its paths are in NodeTree.cpp; the tolerant reader that fills
// it from XML-shaped text in MarkupReader.cpp (its byte scanners in
// ByteScan.h); writing it back as markup in MarkupWriter.cpp.
//
// A slot holds no strings or lists of its own: names and texts lie in one
// character store and child lists in one pool, each slot keeping where its
// own are. A load thus fills two growing buffers instead of making a few
// thousand small allocations (and freeing them again), and the records are
// plain values. An edit writes the new name, text or longer child list at the
// end of its store; the old bytes are reclaimed when a store holds more waste
// than use.
//
// Texts are UTF-8 inside. The reader works on bytes; see Load for how the
// input's declared encoding is handled.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/pathdoc/LoadResult.h"

namespace varnel::pathdoc {

namespace scan {
struct TextSurvey;
}

struct NodeAttribute {
  std::string name;
  std::string value;
  bool operator==(const NodeAttribute&) const = default;
};

// One element, as handed out by GetNode and FindNode: a copy.
struct PathNode {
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
  NodeTree(const NodeTree&) = default;
  NodeTree(NodeTree&&) noexcept = default;
  NodeTree& operator=(const NodeTree&) = default;
  NodeTree& operator=(NodeTree&&) noexcept = default;
  // Leaves the table's buffers to the next load on this thread (see
  // TakeSpareBuffers).
  ~NodeTree();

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
  // The same, the tree keeping `data`: a text of kLargeText bytes or more
  // that the bytes hold as they stand is read where it lies, not copied.
  LoadResult LoadKept(std::string&& data, bool convertUtf8, bool quoteAware);
  static constexpr size_t kLargeText = 4096;
  // Hands over the bytes a loaded text of `index` lies in (the whole input
  // the tree kept) and where in them the text is, when that text is the only
  // one read there; the node's text is empty afterwards. False, and nothing
  // changed, otherwise.
  bool TakeText(int index, std::string& bytes, size_t& offset, size_t& size);
  // Empties everything; rootIndex becomes 0.
  void Clear();

  // --- paths ---------------------------------------------------------------
  // The slot a slash-separated path reaches, -1 when it reaches nothing.
  int FindIndex(std::string_view path) const;
  // A copy of the node a path reaches; false when it reaches nothing.
  bool FindNode(std::string_view path, PathNode& node) const;
  // The fields of a live slot without copying them (0 = the root); empty for
  // a slot that is not live. Valid until the next change of the tree.
  std::string_view NameView(int index) const;
  std::string_view TextView(int index) const;
  std::span<const int> Children(int index) const;
  std::span<const NodeAttribute> Attributes(int index) const;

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
  int SlotCount() const { return static_cast<int>(m_slots.size()); }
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
  // The stored section a text stands for, or the text itself.
  std::string_view RestoreCData(std::string_view value) const;
  // Loaded, Empty or Unclosed, else the malformation met; `at` is where.
  LoadStatus ParseMarkup(std::string_view data, bool quoteAware, size_t& at);
  // The state and the steps of one ParseMarkup.
  class TagWalk;
  // A start tag's name and attributes, when it has more than a name.
  struct TagHead {
    std::string name;
    std::vector<NodeAttribute> attributes;
  };
  bool ParseHead(std::string_view head, std::string_view& name, std::vector<TagHead>& complex) const;
  int ResolveStep(int current, std::string_view step) const;
  bool IsLive(int index) const;
  int Resolve(int index) const { return index == 0 ? m_rootIndex : index; }

  // A slot of the table: where its name, text and children are kept.
  struct Slot {
    Slot() = default;
    Slot(size_t nameAt, size_t nameSize, size_t textAt, size_t textSize, size_t childAt, uint32_t childCount,
         int attributes, int index)
        : nameAt(nameAt),
          nameSize(nameSize),
          textAt(textAt),
          textSize(textSize),
          childAt(childAt),
          childCount(childCount),
          childRoom(childCount),
          attributes(attributes),
          index(index) {}
    size_t nameAt = 0, nameSize = 0;  // in m_chars
    size_t textAt = 0, textSize = 0;  // in m_chars
    size_t childAt = 0;               // in m_childPool
    uint32_t childCount = 0;
    uint32_t childRoom = 0;  // places kept at childAt, room for appending
    int attributes = -1;     // in m_attributeSets; -1 for none
    int parent = 0;
    int index = 0;
  };
  // A text read where it lies in the kept input has this bit in its offset.
  static constexpr size_t kInSource = size_t{1} << (sizeof(size_t) * 8 - 1);
  static bool InSource(size_t at) { return (at & kInSource) != 0; }
  std::string_view Chars(size_t at, size_t size) const {
    if (InSource(at)) return std::string_view(m_source).substr(at & ~kInSource, size);
    return std::string_view(m_chars).substr(at, size);
  }
  // Bytes of m_chars a slot's name and text take.
  size_t CharsOf(const Slot& slot) const { return slot.nameSize + (InSource(slot.textAt) ? 0 : slot.textSize); }
  // Where a text read in loading is kept: in the kept input when it is large
  // and lies there, else in m_chars.
  size_t KeepText(std::string_view text);
  LoadResult LoadView(std::string_view data, bool convertUtf8, bool quoteAware);
  // Puts bytes at the end of the character store; returns where.
  size_t Keep(std::string_view bytes);
  void SetName(Slot& slot, std::string_view name);
  void SetText(Slot& slot, std::string_view text);
  void AppendChild(int parent, int child);
  // A document made, loaded and dropped for every answer would otherwise get
  // fresh memory for its table on every load, and fresh memory costs a page
  // fault per page on first touch: the allocator hands large freed blocks
  // back to the system. So the largest buffers a tree on this thread left
  // behind are kept and taken by the next load that needs more room than it
  // has. A document that is reused keeps its own buffers anyway.
  struct SpareBuffers;
  static SpareBuffers* Spare();  // none once the thread is ending
  void TakeSpareBuffers(size_t slots, size_t chars, size_t children);
  // Rewrites a store without its waste once that outweighs its use.
  void CompactChars();
  void CompactChildren();

  std::vector<Slot> m_slots;                                // slot s lives in m_slots[s - 1]
  std::string m_chars;                                      // every name and text
  std::string m_source;                                     // the input, when kept by Load
  std::vector<int> m_childPool;                             // every child list
  std::vector<std::vector<NodeAttribute>> m_attributeSets;  // attribute lists of the slots that have any
  size_t m_charWaste = 0, m_childWaste = 0;                 // bytes and places no slot uses any more
  std::vector<std::string> m_cdataStore;                    // CDATA contents of the last load
  std::string m_cdataMarker;                                // placeholder word of the last load
  int m_rootIndex = 0;
  std::vector<int> m_freeList;  // released slots, oldest first
  std::vector<char> m_isFree;   // m_isFree[s - 1]: slot s is on the free list
  int m_markerLength = 5;
};

}  // namespace varnel::pathdoc
