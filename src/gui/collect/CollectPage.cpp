/*
 * Builds the collect page from child widgets at fixed geometry: the address and output rows, a tab
 * widget holding the item tree and the read-only log, a row of list and run buttons over a
 * progress bar, and a context menu for the tree. The constructor runs the builders in turn, and
 * BuildListMenu relies on the tree that BuildListTabs made. Menu actions are stored by their
 * ListMenuEntry value and relayed through the ListMenuChosen signal. AppendLog adds one line,
 * colours a failure red and tags its block, and scrolls only when the view was already at the end.
 */
#include "gui/collect/CollectPage.h"

#include "gui/collect/AddressBox.h"
#include "gui/skin/Decoration.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTabWidget>
#include <QTreeView>

namespace varnel::gui {

namespace {

// Creates a named push button at a fixed spot; the parent widget owns it.
QPushButton* MakeButton(const QString& text, const QString& name, QWidget* parent, const QRect& geometry) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(geometry);
  return b;
}

}  // namespace

CollectPage::CollectPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CollectPage"));
  BuildAddressRow();
  BuildOutputRow();
  BuildListTabs();
  BuildListButtons();
  // Must follow BuildListTabs, because the menu connects to the item tree's context-menu request.
  BuildListMenu();
}

void CollectPage::BuildAddressRow() {
  m_addressCaption = new QLabel(QStringLiteral("商品地址："), this);
  m_addressCaption->setObjectName(QStringLiteral("AddressCaptionLabel"));
  m_addressCaption->setGeometry(8, 10, 70, 24);
  m_addressBox = new AddressBox(this);
  m_addressBox->setGeometry(80, 10, 440, 24);
  m_add = MakeButton(QStringLiteral("添加到列表"), QStringLiteral("AddToListButton"), this, QRect(526, 8, 96, 28));
  m_signIn = MakeButton(QStringLiteral("3"), QStringLiteral("SignInButton"), this, QRect(626, 8, 28, 28));
  m_signIn->setToolTip(QStringLiteral("登陆浏览器"));
}

void CollectPage::BuildOutputRow() {
  auto* caption = new QLabel(QStringLiteral("保存路径："), this);
  caption->setGeometry(8, 44, 70, 24);
  m_outputPath = new QLineEdit(this);
  m_outputPath->setObjectName(QStringLiteral("OutputPathBox"));
  m_outputPath->setGeometry(80, 44, 440, 24);
  m_change = MakeButton(QStringLiteral("更改"), QStringLiteral("ChangeButton"), this, QRect(526, 42, 96, 28));
}

void CollectPage::BuildListTabs() {
  m_listTabs = new QTabWidget(this);
  m_listTabs->setObjectName(QStringLiteral("ListTabs"));
  m_listTabs->setGeometry(4, 76, 691, 288);
  // Made without a parent; addTab below reparents it into the tab widget.
  m_itemList = new QTreeView;
  m_itemList->setObjectName(QStringLiteral("ItemList"));
  m_itemList->setRootIsDecorated(false);
  m_itemList->setUniformRowHeights(true);
  m_itemList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_itemList->setSelectionBehavior(QAbstractItemView::SelectRows);
  // CustomContextMenu makes the tree emit customContextMenuRequested, which BuildListMenu answers.
  m_itemList->setContextMenuPolicy(Qt::CustomContextMenu);
  m_itemList->header()->setStretchLastSection(false);
  m_log = new QPlainTextEdit;
  m_log->setObjectName(QStringLiteral("ActivityLog"));
  m_log->setReadOnly(true);
  m_listTabs->addTab(m_itemList, QStringLiteral("宝贝列表"));
  m_listTabs->addTab(m_log, QStringLiteral("操作记录"));
}

void CollectPage::BuildListButtons() {
  auto* countCaption = new QLabel(QStringLiteral("宝贝数："), this);
  countCaption->setGeometry(8, 372, 52, 24);
  m_itemCount = new QLabel(QStringLiteral("0"), this);
  m_itemCount->setObjectName(QStringLiteral("ItemCountLabel"));
  m_itemCount->setGeometry(60, 372, 44, 24);
  int x = 106;
  // Lays buttons out left to right with 4 pixels between them. Starting from x 106, the 50-wide 删除
  // ends at 155, so 清空 starts at 160.
  auto next = [&x](int width) {
    QRect r(x, 370, width, 28);
    x += width + 4;
    return r;
  };
  m_delete = MakeButton(QStringLiteral("删除"), QStringLiteral("DeleteButton"), this, next(50));
  m_clear = MakeButton(QStringLiteral("清空"), QStringLiteral("ClearButton"), this, next(50));
  m_import = MakeButton(QStringLiteral("导入列表"), QStringLiteral("ImportButton"), this, next(70));
  m_export = MakeButton(QStringLiteral("导出列表"), QStringLiteral("ExportButton"), this, next(70));
  // An extra 8 pixels set the run buttons apart from the list buttons: after 导出列表 (288, width 70)
  // x is 362, so 生成数据包 starts at 370.
  x += 8;
  m_generate = MakeButton(QStringLiteral("生成数据包"), QStringLiteral("GenerateButton"), this, next(84));
  m_pause = MakeButton(QStringLiteral("暂停"), QStringLiteral("PauseButton"), this, next(50));
  m_stop = MakeButton(QStringLiteral("停止"), QStringLiteral("StopButton"), this, next(50));
  m_demo = MakeButton(QString(), QStringLiteral("DemoButton"), this, next(28));
  m_demo->setIcon(QIcon(NavigationIcon(Section::Shop, QSize(18, 18), AccentColour())));
  m_demo->setToolTip(QStringLiteral("示例店铺地址"));
  // Pressed by the copy run at its end to open the completion window; it has
  // no use for the user and is kept out of sight.
  m_trigger = MakeButton(QString(), QStringLiteral("CompletionTrigger"), this, QRect(x, 370, 16, 48));
  m_trigger->setVisible(false);
  m_pause->setEnabled(false);
  m_stop->setEnabled(false);

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("CollectProgress"));
  m_progress->setGeometry(8, 406, 683, 18);
  // Must come after the bar exists, since ClearProgress works on m_progress.
  ClearProgress();
}

void CollectPage::BuildListMenu() {
  m_listMenu = new QMenu(QStringLiteral("列表菜单"), this);
  m_listMenu->setObjectName(QStringLiteral("ListMenu"));
  const auto add = [this](ListMenuEntry entry, const QString& text) {
    QAction* action = m_listMenu->addAction(text);
    // at() throws for an entry outside the array, whose size follows the last enumerator,
    // DeleteSelectedRows.
    m_listMenuActions.at(std::size_t(entry)) = action;
    // The entry is captured by value, so each action reports its own entry.
    connect(action, &QAction::triggered, this, [this, entry] { emit ListMenuChosen(entry); });
  };
  add(ListMenuEntry::ExportList, QStringLiteral("导出宝贝列表"));
  add(ListMenuEntry::OpenItemPage, QStringLiteral("用IE打开宝贝链接"));
  add(ListMenuEntry::SpreadsheetExport, QStringLiteral("用EXCEL打开宝贝列表"));
  m_listMenu->addSeparator();
  add(ListMenuEntry::CopyItemAddress, QStringLiteral("复制宝贝地址"));
  add(ListMenuEntry::CopyItemName, QStringLiteral("复制宝贝名称"));
  add(ListMenuEntry::DeleteSelectedRows, QStringLiteral("删除选中宝贝"));
  m_listMenu->addSeparator();
  connect(m_itemList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The menu opens only over a row, so a right click on empty space shows nothing. pos is in
    // viewport coordinates, which is why it is mapped through the viewport.
    if (m_itemList->indexAt(pos).isValid()) m_listMenu->popup(m_itemList->viewport()->mapToGlobal(pos));
  });
}

void CollectPage::ClearProgress() {
  // A 0..1 range at value 0 shows an empty bar, whereas a 0..0 range would turn the bar into a
  // busy indicator.
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  m_progress->setFormat(QString());
}

void CollectPage::AppendLog(const QString& line, bool failure) {
  QString text = line;
  while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
  QScrollBar* bar = m_log->verticalScrollBar();
  // Read before appending: a view scrolled up to older lines stays put, while one at the end
  // follows the new line.
  const bool atEnd = bar->value() == bar->maximum();
  m_log->appendPlainText(text);
  if (failure) {
    // The text stays as it is (it is copied and saved as text); only its
    // colour tells the failure, and the block's state lets it be found.
    QTextBlock block = m_log->document()->lastBlock();
    block.setUserState(kFailedLine);
    // The cursor spans from the block's start to its end, so only this line is recoloured.
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat red;
    red.setForeground(QColor(0xc6, 0x28, 0x28));
    // mergeCharFormat changes only the foreground and keeps the other character properties.
    cursor.mergeCharFormat(red);
  }
  if (atEnd) bar->setValue(bar->maximum());
}

}  // namespace varnel::gui
