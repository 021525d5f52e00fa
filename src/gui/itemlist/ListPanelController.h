#pragma once
// The list panel at work: the view shows the core's ItemList, the selection
// and the current row are kept the same on both sides, the row count follows
// the rows, and the buttons and the context menu run the list operations.

#include <QObject>
#include <QString>

#include <string>

class QItemSelection;

namespace varnel::itemlist {
class ItemList;
}

namespace varnel::gui {

class CollectPage;
enum class ListMenuEntry;
class GuiPorts;
class ItemListModel;

class ListPanelController : public QObject {
  Q_OBJECT
 public:
  ListPanelController(CollectPage& page, itemlist::ItemList& list, GuiPorts& ports, std::string runDirectory,
                      QObject* parent = nullptr);

  // Starting widths of the price, address and ID columns; the name takes the rest.
  static constexpr int kPriceWidth = 72;
  static constexpr int kAddressWidth = 240;
  static constexpr int kIdWidth = 110;

  void ImportList();
  void ExportList();
  void DeleteSelectedRows();
  void ClearList();
  void RunMenuEntry(ListMenuEntry entry);
  ItemListModel* Model() const { return m_model; }

 private:
  void SizeColumns();
  void ViewSelectionChanged();
  void ListSelectionChanged();
  void ListCurrentRowChanged();

  CollectPage& m_page;
  itemlist::ItemList& m_list;
  GuiPorts& m_ports;
  std::string m_runDirectory;
  ItemListModel* m_model;
  bool m_syncing = false;
};

}  // namespace varnel::gui
