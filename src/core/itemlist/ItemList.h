#pragma once
// The item list: the rows that listing collection found or the user imported,
// and that a copy run turns into a package. Rows count from 0 in display order;
// duplicates are allowed and nothing sorts the list. It keeps a multiple
// selection and one current row (the row last clicked).
//
// ItemList belongs to the UI thread: workers ask the UI thread to read rows or
// mark the selection on their behalf. Observers (the desktop's list view) hear
// of every change, before and after it, in the order a Qt item model needs.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ports/ItemRow.h"

namespace varnel::itemlist {

// A row of the list is the value the core's ports carry.
using ports::ItemRow;

// Column numbers of a row, in display order.
enum ItemColumn : int { kNameColumn = 0, kPriceColumn = 1, kAddressColumn = 2, kIdColumn = 3 };

// Hears of changes to an ItemList. Ranges are inclusive row numbers. Every
// method has an empty default, so an observer overrides what it needs.
class ItemListObserver {
 public:
  virtual ~ItemListObserver() = default;
  virtual void RowsAboutToBeInserted(std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void RowsInserted(std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void RowsAboutToBeRemoved(std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void RowsRemoved(std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void ListAboutToBeReset() {}
  virtual void ListReset() {}
  virtual void SelectionChanged() {}
  virtual void CurrentRowChanged() {}
  virtual void EnabledChanged(bool /*enabled*/) {}
};

class ItemList {
 public:
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  // Observers are not owned; remove one before it is destroyed.
  void AddObserver(ItemListObserver* observer);
  void RemoveObserver(ItemListObserver* observer);

  std::size_t RowCount() const { return m_rows.size(); }
  bool Empty() const { return m_rows.empty(); }
  // The row at `row` (0-based); the row must exist.
  const ItemRow& Row(std::size_t row) const { return m_rows.at(row); }
  const std::vector<ItemRow>& Rows() const { return m_rows; }
  // Text of one cell (columns as ItemColumn); empty when row or column is out of range.
  std::string CellText(std::size_t row, int column) const;

  // `ItemCountLabel`: the row count as decimal text, always in step with the rows.
  std::string ItemCountLabel() const { return std::to_string(m_rows.size()); }

  // Appends one row at the end.
  void AppendRow(ItemRow row);
  // Removes one row; out of range does nothing.
  void DeleteRow(std::size_t row);
  // Replaces every row at once (an import); the selection and current row go.
  void ReplaceRows(std::vector<ItemRow> rows);
  // `ClearList`: removes all rows.
  void ClearList();
  // `DeleteSelectedRows`: removes every selected row, keeping the order of the rest.
  void DeleteSelectedRows();

  // Selection (rows stay selected until deselected or removed).
  void SelectRow(std::size_t row, bool selected = true);
  void ClearSelection();
  bool IsSelected(std::size_t row) const { return m_selected.count(row) != 0; }
  std::vector<std::size_t> SelectedRows() const { return {m_selected.begin(), m_selected.end()}; }

  // The current row (the row last clicked), if any.
  std::optional<std::size_t> CurrentRow() const { return m_current; }
  void SetCurrentRow(std::optional<std::size_t> row);

  // A copy run disables the list while it works.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }

 private:
  void RemoveRange(std::size_t first, std::size_t last);

  std::vector<ItemRow> m_rows;
  std::set<std::size_t> m_selected;
  std::optional<std::size_t> m_current;
  bool m_enabled = true;
  std::vector<ItemListObserver*> m_observers;
};

}  // namespace varnel::itemlist
