/*
 * Checks that ItemList keeps its rows, selection and current row consistent through appends,
 * deletions and clearing, and that it announces each change to its observers. MirrorObserver
 * applies every announced insert, removal and reset to its own vector, so the announced ranges
 * must be exact. Before each insert or removal it also checks that the list still has the mirror's
 * old size, so every announcement must come before the change it describes. After each edit the
 * mirror must equal ItemList::Rows().
 */
#include "core/itemlist/ItemList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace varnel;
using itemlist::ItemList;
using ports::ItemRow;

namespace {
// Mirrors the list the way a Qt item model does: applying each change as
// announced must keep the mirror equal to the list.
struct MirrorObserver : itemlist::ItemListObserver {
  // Read in the "inserted" and reset callbacks to copy the rows the list now holds.
  const ItemList& list;
  std::vector<ItemRow> mirror;
  std::vector<std::string> events;
  explicit MirrorObserver(const ItemList& l) : list(l) {}
  // The list's count still equals the mirror's here only if the announcement comes before the
  // change.
  void RowsAboutToBeInserted(std::size_t first, std::size_t last) override {
    EXPECT_EQ(list.RowCount(), mirror.size());
    events.push_back("+" + std::to_string(first) + "-" + std::to_string(last));
  }
  void RowsInserted(std::size_t first, std::size_t last) override {
    // Ranges are inclusive; rows are inserted one at a time at their final indexes, so ascending
    // order keeps every later index valid.
    for (std::size_t i = first; i <= last; ++i) mirror.insert(mirror.begin() + i, list.Row(i));
  }
  void RowsAboutToBeRemoved(std::size_t first, std::size_t last) override {
    EXPECT_EQ(list.RowCount(), mirror.size());
    events.push_back("-" + std::to_string(first) + "-" + std::to_string(last));
  }
  void RowsRemoved(std::size_t first, std::size_t last) override {
    // The end iterator is last + 1 because last is the index of the final removed row, not one
    // past it.
    mirror.erase(mirror.begin() + first, mirror.begin() + last + 1);
  }
  void ListReset() override {
    mirror = list.Rows();
    events.push_back("reset");
  }
  void SelectionChanged() override { events.push_back("selection"); }
  void EnabledChanged(bool on) override { events.push_back(on ? "enabled" : "disabled"); }
};

ItemRow Row(const std::string& name, const std::string& id) { return {name, "1.00", "http://x/" + id, id}; }
}  // namespace

TEST(ItemList, DeletingRowsTwoAndFourOfFive) {
  ItemList list;
  MirrorObserver observer(list);
  list.AddObserver(&observer);
  for (auto [name, id] : std::vector<std::pair<std::string, std::string>>{
           {"one", "1"}, {"same", "2"}, {"three", "3"}, {"same", "4"}, {"five", "5"}}) {
    list.AppendRow(Row(name, id));
  }
  EXPECT_EQ(list.ItemCountLabel(), "5");
  // Rows 1 and 3 share the name "same", so deletion must go by index and not by content.
  list.SelectRow(1);
  list.SelectRow(3);
  list.SetCurrentRow(4);
  list.DeleteSelectedRows();
  ASSERT_EQ(list.RowCount(), 3u);
  EXPECT_EQ(list.CellText(0, itemlist::kIdColumn), "1");
  EXPECT_EQ(list.CellText(1, itemlist::kIdColumn), "3");
  EXPECT_EQ(list.CellText(2, itemlist::kIdColumn), "5");
  EXPECT_EQ(list.ItemCountLabel(), "3");
  EXPECT_TRUE(list.SelectedRows().empty());
  // Current row 4 becomes 2 because the two rows before it were removed.
  EXPECT_EQ(list.CurrentRow(), std::optional<std::size_t>(2));  // follows its row
  EXPECT_EQ(observer.mirror, list.Rows());

  // No selection: nothing removed.
  list.DeleteSelectedRows();
  EXPECT_EQ(list.ItemCountLabel(), "3");
}

TEST(ItemList, SelectionAndCurrentRowFollowRemovals) {
  ItemList list;
  MirrorObserver observer(list);
  list.AddObserver(&observer);
  for (int i = 0; i < 6; ++i) list.AppendRow(Row("r" + std::to_string(i), std::to_string(i)));
  list.SelectRow(0);
  list.SelectRow(1);
  list.SelectRow(4);
  // Row 9 does not exist, so it is not added to the selection.
  list.SelectRow(9);  // out of range: ignored
  list.SetCurrentRow(1);
  // Deleting row 2 shifts the selected row 4 down to 3; rows 0 and 1 keep their indexes.
  list.DeleteRow(2);
  EXPECT_EQ(list.SelectedRows(), (std::vector<std::size_t>{0, 1, 3}));
  list.DeleteSelectedRows();
  EXPECT_EQ(observer.mirror, list.Rows());
  ASSERT_EQ(list.RowCount(), 2u);
  EXPECT_EQ(list.CellText(0, 0), "r3");
  EXPECT_EQ(list.CellText(1, 0), "r5");
  // Row 1 was current and selected, so it was deleted and the current row is cleared rather than
  // moved to a neighbour.
  EXPECT_FALSE(list.CurrentRow());  // the current row was deleted
  // An out-of-range row or column gives empty text instead of failing.
  EXPECT_EQ(list.CellText(7, 0), "");
  EXPECT_EQ(list.CellText(0, 9), "");

  list.SetEnabled(false);
  EXPECT_FALSE(list.IsEnabled());
  // Clearing is announced as a reset, not as a removal range, and it still happens while the list
  // is disabled.
  list.ClearList();
  EXPECT_EQ(list.ItemCountLabel(), "0");
  EXPECT_EQ(observer.mirror, list.Rows());
  EXPECT_EQ(observer.events.back(), "reset");
  list.RemoveObserver(&observer);
  list.AppendRow(Row("after", "1"));
  // Once the observer is removed it gets no more callbacks, so its mirror stays empty.
  EXPECT_TRUE(observer.mirror.empty());
}
