/*
 * Presents the core ItemList to Qt views as a four-column table that reads row counts and cell
 * text straight from the list and stores no rows of its own. The list's observer calls are turned
 * into Qt's begin/end pairs for insert, remove and reset, and m_changing is true between the two
 * halves of each pair. Each end emits RowCountChanged with the list's new count. The model
 * registers as an observer on construction and removes itself on destruction.
 */
#include "gui/itemlist/ItemListModel.h"

namespace varnel::gui {

const char* const ItemListModel::kCaptions[4] = {"名称", "价格", "宝贝地址", "ID"};

ItemListModel::ItemListModel(itemlist::ItemList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {
  m_list.AddObserver(this);
}

ItemListModel::~ItemListModel() { m_list.RemoveObserver(this); }

int ItemListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_list.RowCount()); }

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  // Display and tooltip both get the full cell text, so a cell the view elides still shows whole
  // on hover; any other role gets an empty QVariant.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return QString::fromStdString(m_list.CellText(std::size_t(index.row()), index.column()));
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal sections 0 to 3 have captions, so the vertical header stays blank.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
  return QString::fromUtf8(kCaptions[section]);
}

void ItemListModel::RowsAboutToBeInserted(std::size_t first, std::size_t last) {
  m_changing = true;
  beginInsertRows({}, int(first), int(last));
}
void ItemListModel::RowsInserted(std::size_t, std::size_t) {
  endInsertRows();
  m_changing = false;
  emit RowCountChanged(int(m_list.RowCount()));
}
void ItemListModel::RowsAboutToBeRemoved(std::size_t first, std::size_t last) {
  m_changing = true;
  beginRemoveRows({}, int(first), int(last));
}
void ItemListModel::RowsRemoved(std::size_t, std::size_t) {
  endRemoveRows();
  m_changing = false;
  emit RowCountChanged(int(m_list.RowCount()));
}
void ItemListModel::ListAboutToBeReset() {
  m_changing = true;
  beginResetModel();
}
void ItemListModel::ListReset() {
  endResetModel();
  m_changing = false;
  emit RowCountChanged(int(m_list.RowCount()));
}

}  // namespace varnel::gui
