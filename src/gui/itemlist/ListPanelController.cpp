#include "gui/itemlist/ListPanelController.h"

#include "gui/collect/CollectPage.h"
#include "gui/platform/CorePorts.h"
#include "gui/itemlist/ItemListModel.h"

#include "core/itemlist/ListOperations.h"
#include "core/itemlist/SpreadsheetExport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>

namespace varnel::gui {


ListPanelController::ListPanelController(CollectPage& page, itemlist::ItemList& list, GuiPorts& ports,
                                         std::string runDirectory, QObject* parent)
    : QObject(parent),
      m_page(page),
      m_list(list),
      m_ports(ports),
      m_runDirectory(std::move(runDirectory)),
      m_model(new ItemListModel(list, this)) {
  QTreeView* view = m_page.ItemList();
  view->setModel(m_model);
  SizeColumns();
  m_page.ItemCountLabel()->setText(QString::fromStdString(m_list.ItemCountLabel()));

  connect(m_model, &ItemListModel::RowCountChanged, this,
          [this] { m_page.ItemCountLabel()->setText(QString::fromStdString(m_list.ItemCountLabel())); });
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ListPanelController::ViewSelectionChanged);
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (m_syncing || m_model->Changing()) return;
    m_syncing = true;
    m_list.SetCurrentRow(current.isValid() ? std::optional<std::size_t>(current.row()) : std::nullopt);
    m_syncing = false;
  });
  connect(m_model, &ItemListModel::ListSelectionChanged, this, &ListPanelController::ListSelectionChanged);
  connect(m_model, &ItemListModel::ListCurrentRowChanged, this, &ListPanelController::ListCurrentRowChanged);
  connect(m_model, &ItemListModel::ListEnabledChanged, view, &QWidget::setEnabled);
  // An import or a clear replaces the list (the model is reset): a progress
  // text of an earlier collection or copy run then describes other rows.
  connect(m_model, &QAbstractItemModel::modelReset, &m_page, &CollectPage::ClearProgress);

  connect(m_page.ImportButton(), &QPushButton::clicked, this, &ListPanelController::ImportList);
  connect(m_page.ExportButton(), &QPushButton::clicked, this, &ListPanelController::ExportList);
  connect(m_page.DeleteButton(), &QPushButton::clicked, this, &ListPanelController::DeleteSelectedRows);
  // Delete on the list does what "删除" does (the list is disabled, and the
  // key with it, while a run holds it).
  auto* deleteKey = new QShortcut(QKeySequence::Delete, view, nullptr, nullptr, Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, &ListPanelController::DeleteSelectedRows);
  connect(m_page.ClearButton(), &QPushButton::clicked, this, &ListPanelController::ClearList);
  connect(&m_page, &CollectPage::ListMenuChosen, this, &ListPanelController::RunMenuEntry);
}

void ListPanelController::SizeColumns() {
  // Price, address and ID start at widths that show a price, the start of an
  // address and a whole ID; the name takes what they leave, so that the four
  // fit the view at the window's size. The user may still widen a column.
  QHeaderView* header = m_page.ItemList()->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  const int widths[4] = {0, kPriceWidth, kAddressWidth, kIdWidth};
  for (int column = 1; column < 4; ++column) {
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    header->resizeSection(column, widths[column]);
  }
  // An address is told by its host and its end (the offer's number): the
  // middle gives way, and the tooltip shows the cell whole.
  m_page.ItemList()->setTextElideMode(Qt::ElideMiddle);
}

void ListPanelController::ImportList() { itemlist::ImportList(m_list, m_ports, m_ports); }
void ListPanelController::ExportList() { itemlist::ExportList(m_list, m_ports, m_ports); }
void ListPanelController::ClearList() { m_list.ClearList(); }

void ListPanelController::DeleteSelectedRows() {
  const std::size_t before = m_list.RowCount();
  m_list.DeleteSelectedRows();
  if (m_list.RowCount() != before) m_page.ClearProgress();
  // Set again even when nothing was removed.
  m_page.ItemCountLabel()->setText(QString::fromStdString(m_list.ItemCountLabel()));
}

void ListPanelController::RunMenuEntry(ListMenuEntry entry) {
  switch (entry) {
    case ListMenuEntry::ExportList:
      ExportList();
      break;
    case ListMenuEntry::OpenItemPage:
      itemlist::OpenItemPage(m_list, m_ports, m_ports);
      break;
    case ListMenuEntry::SpreadsheetExport:
      itemlist::SpreadsheetExport(m_list, m_runDirectory, m_ports, m_ports, &m_ports);
      break;
    case ListMenuEntry::CopyItemAddress:
      itemlist::CopyItemAddress(m_list, m_ports);
      break;
    case ListMenuEntry::CopyItemName:
      itemlist::CopyItemName(m_list, m_ports);
      break;
    case ListMenuEntry::DeleteSelectedRows:
      DeleteSelectedRows();
      break;
  }
}

void ListPanelController::ViewSelectionChanged() {
  if (m_syncing || m_model->Changing()) return;
  m_syncing = true;
  m_list.ClearSelection();
  for (const QModelIndex& index : m_page.ItemList()->selectionModel()->selectedRows())
    m_list.SelectRow(std::size_t(index.row()));
  m_syncing = false;
}

void ListPanelController::ListSelectionChanged() {
  if (m_syncing) return;
  m_syncing = true;
  QItemSelection selection;
  for (std::size_t row : m_list.SelectedRows())
    selection.select(m_model->index(int(row), 0), m_model->index(int(row), 3));
  m_page.ItemList()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  m_syncing = false;
}

void ListPanelController::ListCurrentRowChanged() {
  if (m_syncing) return;
  m_syncing = true;
  const auto row = m_list.CurrentRow();
  m_page.ItemList()->selectionModel()->setCurrentIndex(row ? m_model->index(int(*row), 0) : QModelIndex(),
                                                       QItemSelectionModel::NoUpdate);
  m_syncing = false;
}

}  // namespace varnel::gui
