#pragma once
// The 采集 page: the address row, the output path, the list panel with its
// buttons and context menu, the activity log.

#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace varnel::gui {

class AddressBox;

// The entries of the context menu "列表菜单", each running a list operation.
enum class ListMenuEntry {
  ExportList,          // "导出宝贝列表"
  OpenItemPage,        // "用IE打开宝贝链接"
  SpreadsheetExport,   // "用EXCEL打开宝贝列表"
  CopyItemAddress,     // "复制宝贝地址"
  CopyItemName,        // "复制宝贝名称"
  DeleteSelectedRows,  // "删除选中宝贝"
};

class CollectPage : public QWidget {
  Q_OBJECT
 public:
  explicit CollectPage(QWidget* parent = nullptr);

  QLabel* AddressCaptionLabel() const { return m_addressCaption; }
  AddressBox* Address() const { return m_addressBox; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* SignInButton() const { return m_signIn; }
  QLineEdit* OutputPathBox() const { return m_outputPath; }
  QPushButton* ChangeButton() const { return m_change; }
  QTreeView* ItemList() const { return m_itemList; }
  QLabel* ItemCountLabel() const { return m_itemCount; }
  QPushButton* DeleteButton() const { return m_delete; }
  QPushButton* ClearButton() const { return m_clear; }
  QPushButton* ImportButton() const { return m_import; }
  QPushButton* ExportButton() const { return m_export; }
  QPushButton* GenerateButton() const { return m_generate; }
  QPushButton* PauseButton() const { return m_pause; }
  QPushButton* StopButton() const { return m_stop; }
  QPushButton* DemoButton() const { return m_demo; }
  QPushButton* CompletionTrigger() const { return m_trigger; }
  QTabWidget* ListTabs() const { return m_listTabs; }
  QPlainTextEdit* ActivityLog() const { return m_log; }
  QProgressBar* Progress() const { return m_progress; }
  QMenu* ListMenu() const { return m_listMenu; }
  QAction* ListMenuAction(ListMenuEntry entry) const { return m_listMenuActions.at(std::size_t(entry)); }

  // Appends one whole log line; the line's own "\r\n" ends it. A line that
  // tells of a failure (an item not copied, a page not read) is shown in red
  // and its block carries kFailedLine as its user state.
  void AppendLog(const QString& line, bool failure = false);
  static constexpr int kFailedLine = 1;
  // Empties the progress bar and its text, once they no longer describe the list.
  void ClearProgress();

 signals:
  // An entry of the context menu "列表菜单" was chosen.
  void ListMenuChosen(varnel::gui::ListMenuEntry entry);

 private:
  void BuildAddressRow();
  void BuildOutputRow();
  void BuildListTabs();
  void BuildListButtons();
  void BuildListMenu();

  QLabel* m_addressCaption = nullptr;
  AddressBox* m_addressBox = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_signIn = nullptr;
  QLineEdit* m_outputPath = nullptr;
  QPushButton* m_change = nullptr;
  QTabWidget* m_listTabs = nullptr;
  QTreeView* m_itemList = nullptr;
  QPlainTextEdit* m_log = nullptr;
  QLabel* m_itemCount = nullptr;
  QPushButton* m_delete = nullptr;
  QPushButton* m_clear = nullptr;
  QPushButton* m_import = nullptr;
  QPushButton* m_export = nullptr;
  QPushButton* m_generate = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_stop = nullptr;
  QPushButton* m_demo = nullptr;
  QPushButton* m_trigger = nullptr;
  QProgressBar* m_progress = nullptr;
  QMenu* m_listMenu = nullptr;
  std::array<QAction*, std::size_t(ListMenuEntry::DeleteSelectedRows) + 1> m_listMenuActions{};
};

}  // namespace varnel::gui
