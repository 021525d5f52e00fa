// Path queries and edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pathdoc/PathDocument.h"

using varnel::pathdoc::PathDocument;

namespace {
// Slots are numbered in the order elements end, so here the first a is slot 1, the second a is 2,
// b is 3 and r is 4; child positions written as "@n" count from 1.
constexpr const char* kDoc = "<r><a>1</a><a>2</a><b/></r>";
}

// A step is a name (the first child of that name), "@n" (the nth child) or, at the start, "@#n" (a
// slot, where 0 reaches the root). Counts start at 1, names match case-sensitively, a number too
// large for the slot range finds nothing, and any empty step (leading, trailing or doubled "/")
// makes the whole path fail.
TEST(PathDocumentPath, StepsReachTheNodeTheyName) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(kDoc));
  struct Case {
    const char* path;
    bool found;
    const char* text;
  } cases[] = {
      {"r/a", true, "1"},   {"r/@2", true, "2"},  {"@1/@3", true, ""},
      {"@#0/a", true, "1"}, {"@#2", true, "2"},   {"r", true, ""},
      {"x/a", false, ""},   {"@2/a", false, ""},  {"r/@0", false, ""},
      {"r/@", false, ""},   {"r/@4", false, ""},  {"r/@#", false, ""},
      {"r/@x", false, ""},  {"r/@2x", false, ""}, {"@#9", false, ""},
      {"", false, ""},      {"r//a", false, ""},  {"/r/a", false, ""},
      {"r/a/", false, ""},  {"r/c", false, ""},   {"r/@99999999999", false, ""},
      {"R/a", false, ""},
  };
  for (const auto& c : cases) {
    bool found = false;
    // The found flag is the only way this test tells a reached node from an unreached one, since
    // both can have no children.
    doc.CountChildren(c.path, &found);
    EXPECT_EQ(found, c.found) << c.path;
    // An unreached path reads as "", the same as a reached node with no text, such as b.
    EXPECT_EQ(doc.GetText(c.path), c.text) << c.path;
  }
}

TEST(PathDocumentPath, RemoveNodeConsumesRepeatedElements) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(kDoc));
  // Seeded with a stale entry, so the check below shows the list is replaced, not appended to.
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(doc.ListChildNames("r", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a", "b"}));
  EXPECT_EQ(doc.CountChildren("r"), 3);

  // A name step reaches the first match, so each removal lets "r/a" fall through to the next a,
  // and then to nothing.
  EXPECT_TRUE(doc.RemoveNode("r/a"));
  EXPECT_EQ(doc.GetText("r/a"), "2");
  EXPECT_EQ(doc.CountChildren("r"), 2);
  EXPECT_TRUE(doc.RemoveNode("r/a"));
  EXPECT_EQ(doc.GetText("r/a"), "");
  // Preset to true so that the call is seen to clear it.
  bool found = true;
  EXPECT_EQ(doc.CountChildren("r/a", &found), 0);
  EXPECT_FALSE(found);
  EXPECT_FALSE(doc.RemoveNode("r/a"));

  // A failed listing empties the vector rather than leaving the old names in it.
  names = {"stale"};
  EXPECT_FALSE(doc.ListChildNames("x", names));
  EXPECT_TRUE(names.empty());
  // A failed count writes 0 over the caller's value.
  int count = 7;
  EXPECT_FALSE(doc.TryCountChildren("x", count));
  EXPECT_EQ(count, 0);
}

TEST(PathDocumentPath, RootIsNeverRemoved) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(kDoc));
  const std::string before = doc.ToXml();
  // Removing the root reports success yet leaves the document as it was, whether the root is named
  // or reached by slot 0.
  EXPECT_TRUE(doc.RemoveNode("r"));
  EXPECT_TRUE(doc.RemoveNode("@#0"));
  EXPECT_EQ(doc.ToXml(), before);
  EXPECT_EQ(doc.GetRootName(), "r");
}

TEST(PathDocumentPath, FreedSlotsAreReusedOldestFirst) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a><x/></a><b/></r>"));  // x=1 a=2 b=3 r=4
  ASSERT_TRUE(doc.RemoveNode("r/a"));
  // Removing a frees its own slot (2) before its child's slot (1).
  EXPECT_EQ(doc.Tree().FreeList(), (std::vector<int>{2, 1}));
  EXPECT_EQ(doc.GetText("@#2"), "");
  // A freed slot reads as empty and refuses edits.
  EXPECT_FALSE(doc.SetText("@#1", "dead"));
  // The new child takes the front of the free list, slot 2, which leaves only slot 1 free.
  ASSERT_TRUE(doc.AddChild("r", "n", "new"));
  EXPECT_EQ(doc.GetText("@#2"), "new");
  EXPECT_EQ(doc.GetText("r/@2"), "new");
  EXPECT_EQ(doc.CountChildren("r/n"), 0);  // the reused record starts empty
  EXPECT_EQ(doc.Tree().FreeList(), (std::vector<int>{1}));
}

TEST(PathDocumentPath, AttributeEdits) {
  PathDocument doc;
  // With a repeated name, each read or edit by name acts on the first match. Traced: k=1,k=2, then
  // add gives k=1,k=2,k=3. Set gives k=one,k=2,k=3. Rename gives j=one,k=2,k=3. Remove gives
  // j=one,k=3.
  ASSERT_TRUE(doc.LoadText(R"(<r k="1" k="2"></r>)"));
  std::string value = "untouched";
  EXPECT_TRUE(doc.GetAttribute("r", "k", value));
  EXPECT_EQ(value, "1");
  value = "untouched";
  // On a miss the output value is left untouched.
  EXPECT_FALSE(doc.GetAttribute("r", "none", value));
  EXPECT_EQ(value, "untouched");

  EXPECT_TRUE(doc.AddAttribute("r", "k", "3"));
  EXPECT_EQ(doc.CountAttributes("r"), 3);
  EXPECT_TRUE(doc.SetAttribute("r", "k", "one"));
  EXPECT_FALSE(doc.SetAttribute("r", "new", "v"));
  EXPECT_TRUE(doc.RenameAttribute("r", "k", "j"));
  EXPECT_FALSE(doc.RenameAttribute("r", "zz", "j"));
  EXPECT_TRUE(doc.RemoveAttribute("r", "k"));
  EXPECT_FALSE(doc.RemoveAttribute("r", "zz"));
  std::vector<std::string> names;
  ASSERT_TRUE(doc.ListAttributeNames("r", names));
  EXPECT_EQ(names, (std::vector<std::string>{"j", "k"}));
  EXPECT_TRUE(doc.GetAttribute("r", "j", value));
  EXPECT_EQ(value, "one");
  EXPECT_TRUE(doc.GetAttribute("r", "k", value));
  EXPECT_EQ(value, "3");
}

// Every edit whose path reaches nothing is refused and changes nothing
// (not even the root).
TEST(PathDocumentPath, EditsOnAPathThatReachesNothingChangeNothing) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText(R"(<r k="v"><a>1</a></r>)"));
  const std::string before = doc.ToXml();
  EXPECT_FALSE(doc.AddChild("r/x", "n", "t"));
  EXPECT_FALSE(doc.AddAttribute("r/x", "n", "t"));
  EXPECT_FALSE(doc.SetName("r/x", "n"));
  EXPECT_FALSE(doc.SetText("r/x", "t"));
  EXPECT_FALSE(doc.RemoveNode("r/x"));
  EXPECT_FALSE(doc.RemoveAttribute("r/x", "k"));
  EXPECT_FALSE(doc.RenameAttribute("r/x", "k", "n"));
  EXPECT_FALSE(doc.SetAttribute("r/x", "k", "n"));
  EXPECT_EQ(doc.ToXml(), before);
  // Two slots, r and a, so no failed edit allocated a record.
  EXPECT_EQ(doc.Tree().SlotCount(), 2);

  PathDocument empty;
  // In an empty document even slot 0 and the first top-level position reach nothing.
  EXPECT_FALSE(empty.AddChild("@#0", "n", "t"));
  EXPECT_FALSE(empty.SetText("@1", "t"));
  EXPECT_EQ(empty.ToXml(), "");
}

TEST(PathDocumentPath, NameAndTextEditsAndNewDocument) {
  PathDocument doc;
  // Root names that are empty, start with "@" or a space, or contain "<" are refused, and the
  // document stays empty.
  EXPECT_FALSE(doc.NewDocument(""));
  EXPECT_FALSE(doc.NewDocument("@r"));
  EXPECT_FALSE(doc.NewDocument("<r"));
  EXPECT_FALSE(doc.NewDocument(" r"));
  bool found = true;
  EXPECT_EQ(doc.GetRootName(&found), "");
  EXPECT_FALSE(found);

  ASSERT_TRUE(doc.NewDocument("r"));
  EXPECT_TRUE(doc.AddChild("r", "a", "1"));
  // "@1" reaches the root, the first top-level element, so this adds a second a under r.
  EXPECT_TRUE(doc.AddChild("@1", "a", "2"));
  EXPECT_TRUE(doc.SetName("r/@2", "b"));
  EXPECT_TRUE(doc.SetText("r/b", "two"));
  EXPECT_TRUE(doc.SetText("r", "lead"));
  // The root's own text is written before its children.
  EXPECT_EQ(doc.ToXml(), "<?xml version=\"1.0\" encoding=\"gb2312\"?><r>lead<a>1</a><b>two</b></r>");
  std::string name;
  EXPECT_TRUE(doc.TryGetRootName(name));
  EXPECT_EQ(name, "r");
}

TEST(PathDocumentPath, NodeTablePrimitives) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><a/><b/><c/></r>"));  // a=1 b=2 c=3 r=4
  auto& tree = doc.Tree();
  EXPECT_TRUE(tree.UpdateNode(1, std::nullopt, std::nullopt, std::nullopt, 2));  // a <-> c
  std::vector<std::string> names;
  doc.ListChildNames("r", names);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
  // An index past the child list still returns true but moves nothing.
  EXPECT_TRUE(tree.UpdateNode(2, std::nullopt, std::nullopt, std::nullopt, 5));  // out of range
  doc.ListChildNames("r", names);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(tree.DeleteNode(4), 0);   // the root is refused
  EXPECT_EQ(tree.DeleteNode(9), -1);  // no such slot
  // DeleteNode gives 0 both for a refused root and for a deleted node with no children; -1 means
  // the slot is missing or already freed.
  EXPECT_EQ(tree.DeleteNode(2), 0);   // b had no children
  EXPECT_EQ(tree.DeleteNode(2), -1);  // already freed
  EXPECT_EQ(tree.NewNode(2), -1);     // dead parent
  EXPECT_FALSE(tree.UpdateNode(2, std::string("x")));
  EXPECT_EQ(tree.NodeName(2), "");
  // Slot 0 names the root, as "@#0" does in paths.
  EXPECT_EQ(tree.NodeName(0), "r");
}

// Many edits that interleave: children appended to three parents in turn,
// some removed and their slots reused, texts and names replaced again and
// again, a parent with all its children removed. The tree must read back exactly as a plain model of it says, however
// the table keeps its lists and texts while they grow and shrink.
TEST(PathDocumentPath, LongRunsOfEditsKeepEveryListAndText) {
  PathDocument doc;
  ASSERT_TRUE(doc.LoadText("<r><p>first</p><p>second</p><p>third</p></r>"));
  struct Child {
    std::string name, text;
  };
  // The model keeps the expected children of each p in order; parent(p) is the 1-based position of
  // that p under r.
  std::vector<std::vector<Child>> model(3);
  auto parent = [](int p) { return "r/@" + std::to_string(p + 1); };
  for (int i = 0; i < 3000; ++i) {
    const int p = i % 3;
    const Child child{"c" + std::to_string(i),
                      std::string(static_cast<size_t>(i % 40), static_cast<char>('a' + i % 26))};
    ASSERT_TRUE(doc.AddChild(parent(p), child.name, child.text));
    model[p].push_back(child);
    // Traced at i=4: p=1, so the first child of r/@3 (c2, added at i=2) is removed, and the next
    // AddChild reuses its slot.
    if (i % 5 == 4) {  // the first child of the next parent goes; its slot is reused
      const int q = (p + 1) % 3;
      ASSERT_TRUE(doc.RemoveNode(parent(q) + "/@1"));
      model[q].erase(model[q].begin());
    }
    // Every seventh round replaces the first child's text with 100 to 599 bytes, so texts grow and
    // shrink in place.
    if (i % 7 == 0) {
      const std::string text(static_cast<size_t>(100 + i % 500), 'x');
      ASSERT_TRUE(doc.SetText(parent(p) + "/@1", text));
      model[p].front().text = text;
    }
  }
  for (int p = 0; p < 3; ++p) {
    ASSERT_TRUE(doc.SetName(parent(p) + "/@2", "renamed"));
    model[p][1].name = "renamed";
  }
  // A whole parent with its hundreds of children goes, and the others grow on
  // into the slots it leaves.
  ASSERT_TRUE(doc.RemoveNode(parent(2)));
  model.pop_back();
  for (int i = 0; i < 1200; ++i) {
    const int p = i % 2;
    const Child child{"d" + std::to_string(i), std::to_string(i)};
    ASSERT_TRUE(doc.AddChild(parent(p), child.name, child.text));
    model[p].push_back(child);
  }
  EXPECT_EQ(doc.CountChildren("r"), 2);
  for (int p = 0; p < 2; ++p) {
    std::vector<std::string> names;
    ASSERT_TRUE(doc.ListChildNames(parent(p), names));
    ASSERT_EQ(names.size(), model[p].size()) << p;
    for (size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(names[k], model[p][k].name) << p << " " << k;
      EXPECT_EQ(doc.GetText(parent(p) + "/@" + std::to_string(k + 1)), model[p][k].text) << p << " " << k;
    }
  }
  // The p elements' own texts survive all edits to their children.
  EXPECT_EQ(doc.GetText("r/@1"), "first");
  EXPECT_EQ(doc.GetText("r/@2"), "second");
  // What is written reads back the same.
  PathDocument again;
  // ToBytes feeds the reader directly, so written output must load back to the same tree.
  ASSERT_TRUE(again.LoadText(doc.ToBytes()));
  EXPECT_EQ(again.ToXml(), doc.ToXml());
}
