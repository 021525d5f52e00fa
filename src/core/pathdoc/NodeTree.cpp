// The node table (slots, free list, edits) and the slash-separated paths
// that find nodes in it.

#include <algorithm>

#include "core/pathdoc/ByteScan.h"
#include "core/pathdoc/NodeTree.h"

namespace varnel::pathdoc {

using namespace scan;

struct NodeTree::SpareBuffers {
  std::vector<Slot> slots;
  std::string chars;
  std::vector<int> childPool;
};

// Made on first use and freed when the thread ends. Only trivial values are
// thread-local here, so a tree destroyed later in the thread's end (a static
// one at the end of the program) finds no spare rather than a destroyed one.
NodeTree::SpareBuffers* NodeTree::Spare() {
  thread_local SpareBuffers* spare = nullptr;
  thread_local bool ended = false;
  struct Owner {
    ~Owner() {
      delete spare;
      spare = nullptr;
      ended = true;
    }
  };
  if (!spare && !ended) {
    spare = new SpareBuffers;
    thread_local Owner owner;
  }
  return spare;
}

// Each buffer is kept when it is larger than the one kept already, emptied:
// what is kept is at most one set of buffers per thread, as large as the
// largest tree loaded on it.
NodeTree::~NodeTree() {
  SpareBuffers* spare = Spare();
  if (!spare) return;
  if (m_slots.capacity() > spare->slots.capacity()) {
    m_slots.clear();
    spare->slots.swap(m_slots);
  }
  if (m_chars.capacity() > spare->chars.capacity()) {
    m_chars.clear();
    spare->chars.swap(m_chars);
  }
  if (m_childPool.capacity() > spare->childPool.capacity()) {
    m_childPool.clear();
    spare->childPool.swap(m_childPool);
  }
}

void NodeTree::TakeSpareBuffers(size_t slots, size_t chars, size_t children) {
  SpareBuffers* spare = Spare();
  if (!spare) return;
  if (m_slots.capacity() < slots && spare->slots.capacity() >= slots) m_slots.swap(spare->slots);
  if (m_chars.capacity() < chars && spare->chars.capacity() >= chars) m_chars.swap(spare->chars);
  if (m_childPool.capacity() < children && spare->childPool.capacity() >= children) m_childPool.swap(spare->childPool);
}

bool NodeTree::IsLive(int index) const {
  return index >= 1 && index <= static_cast<int>(m_slots.size()) && !m_isFree[index - 1];
}

int NodeTree::NodeState(int index) const {
  if (!IsLive(index)) return -1;
  return index == m_rootIndex ? 0 : 1;
}

std::string_view NodeTree::NameView(int index) const {
  index = Resolve(index);
  if (!IsLive(index)) return {};
  const Slot& slot = m_slots[index - 1];
  return Chars(slot.nameAt, slot.nameSize);
}

std::string_view NodeTree::TextView(int index) const {
  index = Resolve(index);
  if (!IsLive(index)) return {};
  const Slot& slot = m_slots[index - 1];
  return Chars(slot.textAt, slot.textSize);
}

std::span<const int> NodeTree::Children(int index) const {
  index = Resolve(index);
  if (!IsLive(index)) return {};
  const Slot& slot = m_slots[index - 1];
  return std::span<const int>(m_childPool.data() + slot.childAt, slot.childCount);
}

std::span<const NodeAttribute> NodeTree::Attributes(int index) const {
  index = Resolve(index);
  if (!IsLive(index)) return {};
  const Slot& slot = m_slots[index - 1];
  if (slot.attributes < 0) return {};
  return m_attributeSets[slot.attributes];
}

bool NodeTree::GetNode(int index, PathNode& node) const {
  index = Resolve(index);
  if (!IsLive(index)) return false;
  const Slot& slot = m_slots[index - 1];
  node.name.assign(Chars(slot.nameAt, slot.nameSize));
  node.text.assign(Chars(slot.textAt, slot.textSize));
  const auto attributes = Attributes(index);
  node.attributes.assign(attributes.begin(), attributes.end());
  const auto children = Children(index);
  node.children.assign(children.begin(), children.end());
  node.parent = slot.parent;
  node.index = slot.index;
  return true;
}

std::string NodeTree::NodeName(int index) const { return std::string(NameView(index)); }

size_t NodeTree::Keep(std::string_view bytes) {
  const size_t at = m_chars.size();
  m_chars.append(bytes);
  return at;
}

size_t NodeTree::KeepText(std::string_view text) {
  const char* const source = m_source.data();
  if (text.size() >= kLargeText && text.data() >= source && text.data() + text.size() <= source + m_source.size())
    return static_cast<size_t>(text.data() - source) | kInSource;
  return Keep(text);
}

bool NodeTree::TakeText(int index, std::string& bytes, size_t& offset, size_t& size) {
  index = Resolve(index);
  if (!IsLive(index) || !InSource(m_slots[index - 1].textAt)) return false;
  for (size_t k = 0; k < m_slots.size(); ++k)
    if (static_cast<int>(k) + 1 != index && !m_isFree[k] && InSource(m_slots[k].textAt)) return false;
  Slot& slot = m_slots[index - 1];
  offset = slot.textAt & ~kInSource;
  size = slot.textSize;
  bytes = std::move(m_source);
  m_source = std::string();
  slot.textAt = Keep({});
  slot.textSize = 0;
  return true;
}

void NodeTree::SetName(Slot& slot, std::string_view name) {
  m_charWaste += slot.nameSize;
  slot.nameAt = Keep(name);
  slot.nameSize = name.size();
}

void NodeTree::SetText(Slot& slot, std::string_view text) {
  if (!InSource(slot.textAt)) m_charWaste += slot.textSize;
  slot.textAt = Keep(text);
  slot.textSize = text.size();
}

// The list grows in place while it has room or ends the pool; otherwise it
// moves to the end of the pool with room to double.
void NodeTree::AppendChild(int parent, int child) {
  Slot& slot = m_slots[parent - 1];
  if (slot.childCount < slot.childRoom) {
    m_childPool[slot.childAt + slot.childCount++] = child;
    return;
  }
  if (slot.childAt + slot.childCount == m_childPool.size()) {
    m_childPool.push_back(child);
    slot.childRoom = ++slot.childCount;
    return;
  }
  const size_t at = m_childPool.size();
  const uint32_t room = std::max<uint32_t>(4, slot.childCount * 2);
  m_childPool.resize(at + room);
  std::copy_n(m_childPool.begin() + static_cast<std::ptrdiff_t>(slot.childAt), slot.childCount,
              m_childPool.begin() + static_cast<std::ptrdiff_t>(at));
  m_childWaste += slot.childRoom;
  slot.childAt = at;
  slot.childRoom = room;
  m_childPool[at + slot.childCount++] = child;
}

// A freed slot is never read again (reads refuse it, and reuse starts it
// afresh), so a rewrite keeps nothing of it.
void NodeTree::CompactChars() {
  if (m_charWaste < 4096 || m_charWaste * 2 < m_chars.size()) return;
  std::string kept;
  kept.reserve(m_chars.size() - m_charWaste);
  for (size_t k = 0; k < m_slots.size(); ++k) {
    Slot& slot = m_slots[k];
    if (m_isFree[k]) slot.nameSize = slot.textSize = 0;
    const size_t nameAt = kept.size();
    kept.append(m_chars, slot.nameAt, slot.nameSize);
    slot.nameAt = nameAt;
    if (InSource(slot.textAt)) continue;  // read where it lies in the input
    const size_t textAt = kept.size();
    kept.append(m_chars, slot.textAt, slot.textSize);
    slot.textAt = textAt;
  }
  m_chars.swap(kept);
  m_charWaste = 0;
}

void NodeTree::CompactChildren() {
  if (m_childWaste < 1024 || m_childWaste * 2 < m_childPool.size()) return;
  std::vector<int> kept;
  kept.reserve(m_childPool.size() - m_childWaste);
  for (size_t k = 0; k < m_slots.size(); ++k) {
    Slot& slot = m_slots[k];
    if (m_isFree[k]) slot.childCount = slot.childRoom = 0;
    const size_t at = kept.size();
    kept.insert(kept.end(), m_childPool.begin() + static_cast<std::ptrdiff_t>(slot.childAt),
                m_childPool.begin() + static_cast<std::ptrdiff_t>(slot.childAt + slot.childRoom));
    slot.childAt = at;
  }
  m_childPool.swap(kept);
  m_childWaste = 0;
}

int NodeTree::NewNode(std::optional<int> parent) {
  if (!parent) {
    Clear();
    Slot& root = m_slots.emplace_back();
    root.index = 1;
    m_isFree.push_back(0);
    m_rootIndex = 1;
    return 1;
  }
  int p = Resolve(*parent);
  if (!IsLive(p)) return -1;
  int slot;
  if (m_freeList.empty()) {
    m_slots.emplace_back();
    m_isFree.push_back(0);
    slot = static_cast<int>(m_slots.size());
  } else {
    slot = m_freeList.front();
    m_freeList.erase(m_freeList.begin());
    m_isFree[slot - 1] = 0;
    // What it held was counted as waste when it was freed; an attribute list
    // it had is kept, emptied, for the attributes it may get now.
    Slot& reused = m_slots[slot - 1];
    const int attributes = reused.attributes;
    reused = Slot{};
    if (attributes >= 0) {
      m_attributeSets[attributes].clear();
      reused.attributes = attributes;
    }
  }
  m_slots[slot - 1].parent = p;
  m_slots[slot - 1].index = slot;
  AppendChild(p, slot);
  CompactChildren();
  CompactChars();
  return slot;
}

bool NodeTree::UpdateNode(int index, const std::optional<std::string>& name, const std::optional<std::string>& text,
                          const std::optional<std::vector<NodeAttribute>>& attributes, std::optional<int> moveBy) {
  index = Resolve(index);
  if (!IsLive(index)) return false;
  Slot& slot = m_slots[index - 1];
  if (name) SetName(slot, *name);
  if (text) SetText(slot, *text);
  if (attributes) {
    if (slot.attributes < 0) {
      slot.attributes = static_cast<int>(m_attributeSets.size());
      m_attributeSets.emplace_back();
    }
    m_attributeSets[slot.attributes] = *attributes;
  }
  if (moveBy) {
    int parent = Resolve(slot.parent);
    if (IsLive(parent)) {
      const Slot& above = m_slots[parent - 1];
      int* siblings = m_childPool.data() + above.childAt;
      int* end = siblings + above.childCount;
      int* it = std::find(siblings, end, index);
      if (it != end) {
        long i = it - siblings;
        long j = i + *moveBy;
        if (j >= 0 && j < static_cast<long>(above.childCount)) std::swap(siblings[i], siblings[j]);
      }
    }
  }
  CompactChars();
  return true;
}

int NodeTree::DeleteNode(int index) {
  int state = NodeState(index);
  if (state < 1) return state;
  int parent = m_slots[index - 1].parent;
  if (IsLive(parent)) {
    Slot& above = m_slots[parent - 1];
    int* siblings = m_childPool.data() + above.childAt;
    int* end = siblings + above.childCount;
    int* it = std::find(siblings, end, index);
    if (it != end) {
      std::copy(it + 1, end, it);
      --above.childCount;
    }
  }
  return FreeSubtree(index);
}

// A slot that is not live is left alone (-1): putting it on the free list
// would let NewNode hand out a slot that does not exist or is in use twice.
// The walk uses its own stack, so a deep tree cannot exhaust the call stack.
int NodeTree::FreeSubtree(int index) {
  if (!IsLive(index)) return -1;
  int direct = static_cast<int>(m_slots[index - 1].childCount);
  std::vector<int> pending{index};
  while (!pending.empty()) {
    int s = pending.back();
    pending.pop_back();
    if (!IsLive(s)) continue;
    m_freeList.push_back(s);
    m_isFree[s - 1] = 1;
    const Slot& slot = m_slots[s - 1];
    m_charWaste += CharsOf(slot);
    m_childWaste += slot.childRoom;
    for (size_t k = slot.childCount; k > 0; --k) pending.push_back(m_childPool[slot.childAt + k - 1]);
  }
  return direct;
}

void NodeTree::Clear() {
  m_slots.clear();
  m_chars.clear();
  m_source = std::string();
  m_childPool.clear();
  m_attributeSets.clear();
  m_charWaste = m_childWaste = 0;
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
    const Slot& slot = m_slots[current - 1];
    return n >= 1 && n <= static_cast<int>(slot.childCount) ? m_childPool[slot.childAt + n - 1] : -1;
  }
  if (current < 0) return IsLive(m_rootIndex) && NameView(m_rootIndex) == step ? 0 : -1;
  for (int child : Children(current)) {
    if (!IsLive(child)) continue;
    const Slot& slot = m_slots[child - 1];
    if (Chars(slot.nameAt, slot.nameSize) == step) return child;
  }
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
  return GetNode(index, node);
}

}  // namespace varnel::pathdoc
