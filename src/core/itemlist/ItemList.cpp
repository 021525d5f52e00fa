/*
 * Holds the list's rows, a set of selected row numbers and an optional current row. Each change to
 * the rows tells every observer before and after it happens. It then sends SelectionChanged or
 * CurrentRowChanged only if the change dropped or cleared those. RemoveRange does all removal and
 * renumbers the selection and current row that lay after the removed rows.
 */
#include "core/itemlist/ItemList.h"

#include <algorithm>

namespace varnel::itemlist {

// A null observer or one already added is ignored, so each observer hears each change once.
void ItemList::AddObserver(ItemListObserver* observer) {
  if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
    m_observers.push_back(observer);
  }
}

// Removing an observer that was never added does nothing.
void ItemList::RemoveObserver(ItemListObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

std::string ItemList::CellText(std::size_t row, int column) const {
  if (row >= m_rows.size()) return {};
  const ItemRow& r = m_rows[row];
  switch (column) {
    case kNameColumn:
      return r.name;
    case kPriceColumn:
      return r.price;
    case kAddressColumn:
      return r.address;
    case kIdColumn:
      return r.offerId;
    default:
      return {};
  }
}

void ItemList::AppendRow(ItemRow row) {
  const std::size_t at = m_rows.size();
  // The range covers one row: appending to 3 rows announces 3..3.
  for (auto* o : m_observers) o->RowsAboutToBeInserted(at, at);
  m_rows.push_back(std::move(row));
  for (auto* o : m_observers) o->RowsInserted(at, at);
}

// Removes rows first..last and renumbers the selection and the current row
// that lay behind them.
void ItemList::RemoveRange(std::size_t first, std::size_t last) {
  // Observers are told before the erase so they still see the old rows. The end iterator is `last
  // + 1` because the range includes `last`.
  for (auto* o : m_observers) o->RowsAboutToBeRemoved(first, last);
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
               m_rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  const std::size_t count = last - first + 1;
  bool selectionChanged = false;
  std::set<std::size_t> kept;
  // Example: removing 2..4 (count 3) from the selection {1, 3, 6} keeps 1, drops 3 and moves 6 to
  // 3, giving {1, 3}.
  for (std::size_t s : m_selected) {
    if (s < first) {
      kept.insert(s);
    } else if (s > last) {
      kept.insert(s - count);
    } else {
      selectionChanged = true;
    }
  }
  m_selected = std::move(kept);
  bool currentChanged = false;
  if (m_current) {
    if (*m_current >= first && *m_current <= last) {
      m_current.reset();
      currentChanged = true;
    } else if (*m_current > last) {
      *m_current -= count;
    }
  }
  // RowsRemoved comes first, so later handlers see the renumbered state. A selection that was only
  // shifted raises no SelectionChanged.
  for (auto* o : m_observers) o->RowsRemoved(first, last);
  if (selectionChanged) {
    for (auto* o : m_observers) o->SelectionChanged();
  }
  if (currentChanged) {
    for (auto* o : m_observers) o->CurrentRowChanged();
  }
}

void ItemList::DeleteRow(std::size_t row) {
  if (row < m_rows.size()) RemoveRange(row, row);
}

void ItemList::ReplaceRows(std::vector<ItemRow> rows) {
  for (auto* o : m_observers) o->ListAboutToBeReset();
  m_rows = std::move(rows);
  // Signals go out after ListReset, and only for a selection or current row that existed before.
  const bool hadSelection = !m_selected.empty();
  const bool hadCurrent = m_current.has_value();
  m_selected.clear();
  m_current.reset();
  for (auto* o : m_observers) o->ListReset();
  if (hadSelection) {
    for (auto* o : m_observers) o->SelectionChanged();
  }
  if (hadCurrent) {
    for (auto* o : m_observers) o->CurrentRowChanged();
  }
}

void ItemList::ClearList() { ReplaceRows({}); }

void ItemList::DeleteSelectedRows() {
  // Remove contiguous runs from the end, so the row numbers still to come
  // stay valid and each observer call names one range.
  while (!m_selected.empty()) {
    // Example: with {1, 2, 5} selected, 5..5 is removed first, then 1..2. RemoveRange takes the
    // removed rows out of `m_selected`, so the loop ends.
    std::size_t last = *m_selected.rbegin();
    std::size_t first = last;
    while (first > 0 && m_selected.count(first - 1)) --first;
    RemoveRange(first, last);
  }
}

void ItemList::SelectRow(std::size_t row, bool selected) {
  if (row >= m_rows.size()) return;
  // `insert(...).second` and the erase count are true only on a real change, so repeating a
  // selection sends no signal.
  const bool changed = selected ? m_selected.insert(row).second : m_selected.erase(row) != 0;
  if (changed) {
    for (auto* o : m_observers) o->SelectionChanged();
  }
}

void ItemList::ClearSelection() {
  if (m_selected.empty()) return;
  m_selected.clear();
  for (auto* o : m_observers) o->SelectionChanged();
}

void ItemList::SetCurrentRow(std::optional<std::size_t> row) {
  // A row number out of range counts as no current row. Setting the same value again sends no
  // signal.
  if (row && *row >= m_rows.size()) row.reset();
  if (row == m_current) return;
  m_current = row;
  for (auto* o : m_observers) o->CurrentRowChanged();
}

void ItemList::SetEnabled(bool enabled) {
  // Setting the same value again sends no EnabledChanged.
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  for (auto* o : m_observers) o->EnabledChanged(enabled);
}

}  // namespace varnel::itemlist
