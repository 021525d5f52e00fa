#pragma once
// The item list as a Qt table model for the list view. The rows live in the
// core's ItemList; this model only follows its changes.

#include "core/itemlist/ItemList.h"

#include <QAbstractTableModel>

namespace varnel::gui {

class ItemListModel : public QAbstractTableModel, public itemlist::ItemListObserver {
  Q_OBJECT
 public:
  // Captions of the four columns.
  static const char* const kCaptions[4];

  explicit ItemListModel(itemlist::ItemList& list, QObject* parent = nullptr);
  ~ItemListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void RowsAboutToBeInserted(std::size_t first, std::size_t last) override;
  void RowsInserted(std::size_t first, std::size_t last) override;
  void RowsAboutToBeRemoved(std::size_t first, std::size_t last) override;
  void RowsRemoved(std::size_t first, std::size_t last) override;
  void ListAboutToBeReset() override;
  void ListReset() override;
  void SelectionChanged() override { emit ListSelectionChanged(); }
  void CurrentRowChanged() override { emit ListCurrentRowChanged(); }
  void EnabledChanged(bool enabled) override { emit ListEnabledChanged(enabled); }

  itemlist::ItemList& List() const { return m_list; }
  // True between the list's "about to" and "done" calls; the view's own
  // selection moves with the rows then and is not news for the list.
  bool Changing() const { return m_changing; }

 signals:
  void ListSelectionChanged();
  void ListCurrentRowChanged();
  void ListEnabledChanged(bool enabled);
  void RowCountChanged(int rows);

 private:
  itemlist::ItemList& m_list;
  bool m_changing = false;
};

}  // namespace varnel::gui
