// The list panel: the view over the item list, its count, its buttons and its
// context menu, with the dialogs answered by the test.

#include "gui/collect/AddressBox.h"
#include "gui/collect/CollectPage.h"
#include "GuiTestSupport.h"
#include "gui/itemlist/ItemListModel.h"
#include "gui/itemlist/ListPanelController.h"

#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace varnel;
using namespace varnel::gui;

namespace {

// Checks the item list panel of the collect page through a test::WindowFixture. Each slot builds
// its own window and fake desktop, changes f.state.itemList or clicks the panel's buttons and menu
// entries, then reads the result back from both sides: the list's rows, selection and current row,
// and the view, count label, progress bar and desktop records. Data reaches the window only
// through the item list, so the view's model and the count label are expected to follow each
// change to that list without further calls. File and open dialogs are answered in advance by
// queueing paths in f.desktop.fileAnswers.
ports::ItemRow Row(int n) {
  const std::string s = std::to_string(n);
  return {"宝贝" + s, s + ".00", "http://item.example/" + s, "10" + s};
}

// Appends Row(1) to Row(rows) in that order, so row index i holds Row(i + 1); tests rely on this
// to name the expected survivors, e.g. index 1 is "宝贝2" with ID "102".
void Fill(itemlist::ItemList& list, int rows) {
  for (int i = 1; i <= rows; ++i) list.AppendRow(Row(i));
}

// Reads the names from the list itself rather than from the view, so a check confirms the change
// reached the data and not only the display.
QStringList Names(const itemlist::ItemList& list) {
  QStringList names;
  for (const auto& row : list.Rows()) names << QString::fromStdString(row.name);
  return names;
}

// Drives the selection through the view's selection model, the way a user would, so the tests can
// check that it reaches the list's SelectedRows(). Whole rows are selected, matching
// ExtendedSelection on a multi-column view.
void SelectInView(QTreeView* view, std::initializer_list<int> rows) {
  view->selectionModel()->clearSelection();
  for (int row : rows)
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

class ListPanelTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once after the last slot, calling WindowFixture's ReleaseSharedWeb; each slot's fixture
  // goes away with the slot, so this is the one place left for it.
  void cleanupTestCase() { test::WindowFixture::ReleaseSharedWeb(); }

  // The captions are fixed in this order, and the later index-based checks (column 2 for the
  // address, 3 for the ID) depend on it.
  void columnsReadableAtTheWindowSize() {
    test::WindowFixture f;
    QTreeView* view = f.window->Collect()->ItemList();
    QStringList captions;
    for (int c = 0; c < 4; ++c) captions << view->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"名称", "价格", "宝贝地址", "ID"}));
    // Enough rows for a vertical scroll bar, with a long name, a 12-digit ID
    // and a detail page address.
    for (int i = 0; i < 40; ++i)
      f.state.itemList.AppendRow({"夏季新款女装韩版宽松显瘦短袖T恤上衣学生百搭潮流", "1234.00",
                                  "http://detail.1688.com/offer/608123456789.html", "608123456789"});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The widths below are only meaningful at this window size; if the default size changes, these
    // expectations have to be rechecked.
    QCOMPARE(f.window->size(), QSize(703, 625));
    // The four columns fit the view: nothing is pushed off the right edge.
    QHeaderView* header = view->header();
    // header->length() is the sum of the column widths, so the four columns together must fit
    // inside the viewport, which is already narrowed by the vertical scroll bar that 40 rows
    // bring.
    QVERIFY2(header->length() <= view->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(header->length()).arg(view->viewport()->width())));
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    // Each shows what the user needs of it (the cell margins included).
    const QFontMetrics metrics(view->font());
    auto fits = [&](int column, const QString& text) {
      // 2 * 6 allows a 6-pixel cell margin on each side, so a column passes only if the text and
      // both margins fit, e.g. text 80 px wide needs a column of at least 92 px.
      return view->columnWidth(column) >= metrics.horizontalAdvance(text) + 2 * 6;
    };
    QVERIFY(fits(0, QStringLiteral("夏季新款女装韩版宽松显瘦短袖")));  // the gist of a name
    QVERIFY(fits(1, QStringLiteral("1234.00")));
    QVERIFY(fits(2, QStringLiteral("http://detail.1688.com/")));  // the start of the address
    QVERIFY(fits(3, QStringLiteral("608123456789")));
  }

  void addressColumnElidesInTheMiddle() {
    test::WindowFixture f;
    QTreeView* view = f.window->Collect()->ItemList();
    const std::string address = "http://detail.1688.com/offer/608123456789.html";
    f.state.itemList.AppendRow({"宝贝", "1.00", address, "608123456789"});
    // The address keeps its host and its end (the offer's number) in view.
    QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
    // Middle elision can hide part of the address, so the full address is offered as the tooltip
    // of column 2.
    QCOMPARE(view->model()->index(0, 2).data(Qt::ToolTipRole).toString(), QString::fromStdString(address));
  }

  void keyboardOnTheList() {
    test::WindowFixture f;
    // Shop mode puts its hint in the address box, which matters for the Enter check below.
    f.window->ShowSection(Section::Shop);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Delete on the list removes the selected rows, as "删除" does.
    Fill(f.state.itemList, 3);
    QTreeView* view = f.window->Collect()->ItemList();
    SelectInView(view, {1});
    view->setFocus();
    // Index 1 is "宝贝2", so "宝贝1" and "宝贝3" remain and the count label follows at once.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(Names(f.state.itemList), (QStringList{"宝贝1", "宝贝3"}));
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("2"));
    // Enter in the address box is "添加到列表" (here with no address in it).
    QSignalSpy added(f.window->Collect()->AddButton(), &QPushButton::clicked);
    f.window->Collect()->Address()->setFocus();
    // The box holds only the shop hint, which AddressBox treats as no address, so the add path
    // refuses with a message instead of adding a row.
    QTest::keyClick(f.window->Collect()->Address(), Qt::Key_Return);
    QCOMPARE(added.count(), 1);
    // The spy shows that the button's clicked signal fired; the message shows that the same
    // handler ran as for a real click.
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].first, QStringLiteral("请先输入地址！"));
  }

  void columnsAndSelection() {
    test::WindowFixture f;
    QTreeView* view = f.window->Collect()->ItemList();
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("0"));
    Fill(f.state.itemList, 3);
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->index(1, 3).data().toString(), QStringLiteral("102"));
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("3"));
    // The selection and the current row are the same on both sides.
    SelectInView(view, {0, 2});
    // SelectedRows() is expected in ascending index order.
    QCOMPARE(f.state.itemList.SelectedRows(), (std::vector<std::size_t>{0, 2}));
    // NoUpdate moves the current index without touching the selection, so CurrentRow() is shown to
    // follow the current index on its own.
    view->selectionModel()->setCurrentIndex(view->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(f.state.itemList.CurrentRow(), std::optional<std::size_t>(1));
    f.state.itemList.ClearSelection();
    // The opposite direction: a selection made on the list side must appear in the view's
    // selection model.
    f.state.itemList.SelectRow(1);  // as a copy run marks a copied row
    QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view->selectionModel()->selectedRows()[0].row(), 1);
    // Disabling the list disables its view, so a running job can lock the panel through the list
    // alone.
    f.state.itemList.SetEnabled(false);
    QVERIFY(!view->isEnabled());
  }

  void deleteSelectedRows() {
    test::WindowFixture f;
    QProgressBar* progress = f.window->Collect()->Progress();
    Fill(f.state.itemList, 5);
    // The duplicate lands at index 5, so deletion has to go by index: removing indices 1, 3 and 5
    // takes "宝贝2", "宝贝4" and the second "宝贝1", and the first "宝贝1" stays.
    f.state.itemList.AppendRow(Row(1));  // two rows may share a name
    f.window->SetProgress(1, 1, QStringLiteral("采集完成：共 1 页"));
    SelectInView(f.window->Collect()->ItemList(), {1, 3, 5});
    f.window->Collect()->DeleteButton()->click();
    QCOMPARE(Names(f.state.itemList), (QStringList{"宝贝1", "宝贝3", "宝贝5"}));
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("3"));
    QVERIFY(f.state.itemList.SelectedRows().empty());
    // The progress described the rows before the deletion.
    QCOMPARE(progress->format(), QString());
    // Deleting rows resets the progress bar: its format text is cleared and its value goes back to
    // 0.
    QCOMPARE(progress->value(), 0);
    // Nothing selected: nothing goes, and a progress text stays.
    f.window->SetProgress(1, 1, QStringLiteral("采集完成：共 1 页"));
    // With no selection the delete is a no-op, and the progress is not reset either, because no
    // row changed.
    f.window->Collect()->DeleteButton()->click();
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(3));
    QCOMPARE(progress->format(), QStringLiteral("采集完成：共 1 页"));
    // Clear needs no selection; it empties the list and resets the count and the progress just as
    // a deletion does.
    f.window->Collect()->ClearButton()->click();
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(0));
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("0"));
    QCOMPARE(progress->format(), QString());
  }

  void importReplacesTheList() {
    test::WindowFixture f;
    Fill(f.state.itemList, 10);
    const QString file = f.runDir.path() + "/list.txt";
    // Fields are separated by "||" and lines end in CRLF. "坏行||2" has too few fields and is
    // dropped, while "乙" keeps its row even though its third field is empty, so three of the four
    // lines import.
    const std::string lines =
        "甲||1||1.00||http://a/1\r\n坏行||2\r\n乙||2||||http://a/2\r\n丙||3||3.00||http://a/3\r\n";
    // The file is written in GBK, so the import must decode GBK, not UTF-8, for the names to
    // compare equal.
    QVERIFY(text::WriteFileAtomically(file.toStdString(), text::Utf8ToGbk(lines)));
    f.window->SetProgress(3, 3, QStringLiteral("已完成 3 / 3 个宝贝"));
    // The queued path answers the next file dialog; once the queue is empty, the following dialog
    // counts as cancelled.
    f.desktop.fileAnswers.enqueue(file);
    f.window->Collect()->ImportButton()->click();
    // The filter and start directory the import passes to the dialog are recorded, so both are
    // part of what the test expects.
    QCOMPARE(f.desktop.dialogFilters, QStringList{"宝贝列表文件(*.txt)"});
    QCOMPARE(f.desktop.dialogDirectories, QStringList{f.runDir.path()});  // opens in the run directory
    QCOMPARE(Names(f.state.itemList), (QStringList{"甲", "乙", "丙"}));
    // Importing replaces the ten rows rather than appending to them, and it clears a progress text
    // that referred to the old rows.
    QCOMPARE(f.window->Collect()->Progress()->format(), QString());  // it described the old list
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("3"));
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].first, QStringLiteral("已经成功导入宝贝列表！"));
    QCOMPARE(f.desktop.messages[0].second, QStringLiteral("温馨提示："));
    // A cancelled dialog changes nothing.
    f.window->SetProgress(1, 1, QStringLiteral("采集完成：共 1 页"));
    // No answer is queued this time, so the dialog is cancelled; the rows and the progress text
    // stay as they were.
    f.window->Collect()->ImportButton()->click();
    QCOMPARE(f.state.itemList.RowCount(), std::size_t(3));
    QCOMPARE(f.window->Collect()->Progress()->format(), QStringLiteral("采集完成：共 1 页"));
  }

  void exportWritesTheListFile() {
    test::WindowFixture f;
    // An empty list makes export return before any file dialog opens, so no filter is recorded.
    f.window->Collect()->ExportButton()->click();  // empty list: no dialog at all
    QVERIFY(f.desktop.dialogFilters.isEmpty());
    Fill(f.state.itemList, 2);
    const QString file = f.runDir.path() + "/out.txt";
    f.desktop.fileAnswers.enqueue(file);
    f.window->Collect()->ExportButton()->click();
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].first, QStringLiteral("宝贝列表已经成功导出！"));
    QCOMPARE(f.desktop.messages[0].second, QStringLiteral("信息："));
    std::vector<ports::ItemRow> back;
    // Reading the file back with the core ReadListFile checks that export writes the same format
    // that import accepts.
    QVERIFY(itemlist::ReadListFile(file.toStdString(), back));
    QCOMPARE(back.size(), std::size_t(2));
    // Row 2 survives the round trip in every field, which ItemRow's == compares.
    QVERIFY(back[1] == Row(2));
  }

  void contextMenu() {
    test::WindowFixture f;
    QMenu* menu = f.window->Collect()->ListMenu();
    QCOMPARE(menu->title(), QStringLiteral("列表菜单"));
    QStringList entries;
    // Separators are recorded as "-" so that their positions are checked along with the captions.
    for (QAction* a : menu->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(entries, (QStringList{"导出宝贝列表", "用IE打开宝贝链接", "用EXCEL打开宝贝列表", "-", "复制宝贝地址",
                                   "复制宝贝名称", "删除选中宝贝", "-"}));
    // Each entry's action is the one of its caption.
    const std::vector<std::pair<ListMenuEntry, QString>> captions = {
        {ListMenuEntry::ExportList, "导出宝贝列表"},
        {ListMenuEntry::OpenItemPage, "用IE打开宝贝链接"},
        {ListMenuEntry::SpreadsheetExport, "用EXCEL打开宝贝列表"},
        {ListMenuEntry::CopyItemAddress, "复制宝贝地址"},
        {ListMenuEntry::CopyItemName, "复制宝贝名称"},
        {ListMenuEntry::DeleteSelectedRows, "删除选中宝贝"},
    };
    // ListMenuAction must return an action that belongs to the menu itself, not a copy, so
    // triggering it here or from the menu runs the same code.
    for (const auto& [entry, caption] : captions) {
      QAction* action = f.window->Collect()->ListMenuAction(entry);
      QVERIFY(action && menu->actions().contains(action));
      QCOMPARE(action->text(), caption);
    }
    // Triggers every action whose text matches; the captions are unique, so each call runs one
    // entry.
    auto choose = [menu](const QString& text) {
      for (QAction* a : menu->actions())
        if (a->text() == text) a->trigger();
    };
    Fill(f.state.itemList, 3);
    QTreeView* view = f.window->Collect()->ItemList();
    // Only the current row is set and nothing is selected, so the copy and open entries are shown
    // to act on the current row, index 1 ("宝贝2").
    view->selectionModel()->setCurrentIndex(view->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    choose("复制宝贝地址");
    QCOMPARE(f.desktop.clipboard, QStringLiteral("http://item.example/2"));
    choose("复制宝贝名称");
    QCOMPARE(f.desktop.clipboard, QStringLiteral("宝贝2"));
    choose("用IE打开宝贝链接");
    QCOMPARE(f.desktop.openedPages, QStringList{"http://item.example/2"});
    // The spreadsheet entry opens a file the program writes itself, in the run directory, whose
    // name begins with "temp.".
    choose("用EXCEL打开宝贝列表");
    QCOMPARE(f.desktop.openedFiles.size(), 1);
    QVERIFY(QFile::exists(f.desktop.openedFiles[0]));
    QVERIFY(f.desktop.openedFiles[0].startsWith(f.runDir.path() + "/temp."));
    const QString exported = f.runDir.path() + "/menu.txt";
    f.desktop.fileAnswers.enqueue(exported);
    // Export from the menu takes the same dialog and writing path as the button and adds the one
    // message counted below.
    choose("导出宝贝列表");
    QVERIFY(QFile::exists(exported));
    SelectInView(view, {0});
    // Index 0 is "宝贝1"; deleting from the menu gives no message, unlike export.
    choose("删除选中宝贝");
    QCOMPARE(Names(f.state.itemList), (QStringList{"宝贝2", "宝贝3"}));
    QCOMPARE(f.window->Collect()->ItemCountLabel()->text(), QStringLiteral("2"));
    // The copies, the page open and the spreadsheet open all succeed silently, so the export
    // message is the only one.
    QCOMPARE(f.desktop.messages.size(), 1);  // only the export's
  }

  // With openSucceeds off, each open is still recorded, and the panel then has to tell the user
  // where the target is.
  void nothingCanOpenTheTarget() {
    // Without a browser or a spreadsheet program the user is told, not left waiting.
    test::WindowFixture f;
    f.desktop.openSucceeds = false;
    Fill(f.state.itemList, 2);
    QTreeView* view = f.window->Collect()->ItemList();
    view->selectionModel()->setCurrentIndex(view->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    // The failure message carries the page address and the title "提示", so the user can still open
    // it by hand.
    f.window->Collect()->ListMenuAction(ListMenuEntry::OpenItemPage)->trigger();
    QCOMPARE(f.desktop.openedPages, QStringList{"http://item.example/2"});
    QCOMPARE(f.desktop.messages.size(), 1);
    QVERIFY(f.desktop.messages[0].first.contains(QStringLiteral("http://item.example/2")));
    QCOMPARE(f.desktop.messages[0].second, QStringLiteral("提示"));
    // The spreadsheet file is still written and recorded; the second message names its path.
    f.window->Collect()->ListMenuAction(ListMenuEntry::SpreadsheetExport)->trigger();
    QCOMPARE(f.desktop.openedFiles.size(), 1);
    QCOMPARE(f.desktop.messages.size(), 2);
    QVERIFY(f.desktop.messages[1].first.contains(f.desktop.openedFiles[0]));  // where the file is
  }
};

// Builds the test program's main for ListPanelTest with the macro from GuiTestSupport.h.
VARNEL_GUI_TEST_MAIN(ListPanelTest)
#include "list_panel.moc"
