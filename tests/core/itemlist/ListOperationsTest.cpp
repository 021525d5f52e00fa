#include "RecordingPorts.h"
#include "core/itemlist/ListOperations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "TestFolder.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

using namespace varnel;
using itemlist::ItemList;
using ports::ItemRow;

namespace {
using fakes::RecordingDesktop;
using fakes::RecordingMessages;
using fakes::ScriptedDialog;

// The filler rows have digit IDs and non-empty addresses, so each one is fit, and the numbers make
// them tell apart.
void Fill(ItemList& list, int rows) {
  for (int i = 0; i < rows; ++i) {
    list.AppendRow({"item" + std::to_string(i), "", "http://x/" + std::to_string(i), std::to_string(i)});
  }
}
}  // namespace

TEST(ListOperations, ImportReplacesTheList) {
  TestFolder folder;
  ASSERT_TRUE(text::WriteFileAtomically(folder / "three.txt",
                                        text::Utf8ToGbk("a||1||2||u\r\nbad line\r\nb||3||||v\r\nc||5||6||w\r\n")));
  ItemList list;
  Fill(list, 10);
  list.SelectRow(2);
  ScriptedDialog dialog;
  dialog.answer = folder / "three.txt";
  RecordingMessages messages;
  itemlist::ImportList(list, dialog, messages);
  // A count of "3" shows that the ten filler rows were replaced, not added to.
  EXPECT_EQ(list.ItemCountLabel(), "3");
  EXPECT_EQ(list.Row(1), (ItemRow{"b", "", "v", "3"}));
  // A selection made before the import does not survive it.
  EXPECT_TRUE(list.SelectedRows().empty());
  ASSERT_EQ(dialog.asked.size(), 1u);
  EXPECT_EQ(dialog.asked[0].mode, ports::FileDialogRequest::Mode::Open);
  EXPECT_EQ(dialog.asked[0].filter, "宝贝列表文件(*.txt)|*.txt");
  EXPECT_EQ(dialog.asked[0].defaultExtension, ".txt");
  EXPECT_TRUE(dialog.asked[0].mustExist);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], std::make_pair(std::string("已经成功导入宝贝列表！"), std::string("温馨提示：")));
}

TEST(ListOperations, ImportLeavesOutRowsTheListCannotHoldAndSaysSo) {
  TestFolder folder;
  ASSERT_TRUE(text::WriteFileAtomically(folder / "mixed.txt",
                                        text::Utf8ToGbk("a\tb||1||2||u\r\nc||3\x01||4||v\r\nd||5||6||w\x02\r\n")));
  ItemList list;
  ScriptedDialog dialog;
  dialog.answer = folder / "mixed.txt";
  RecordingMessages messages;
  itemlist::ImportList(list, dialog, messages);
  EXPECT_EQ(list.Rows(), (std::vector<ItemRow>{{"ab", "2", "u", "1"}}));
  ASSERT_EQ(messages.shown.size(), 1u);
  // The message starts with the success text and then counts the 2 rows that were left out.
  EXPECT_EQ(messages.shown[0].first.rfind("已经成功导入宝贝列表！\n2 个宝贝没有导入，ID含有", 0), 0u)
      << messages.shown[0].first;
  // It names the first row that was left out ("c"), followed by 等.
  EXPECT_NE(messages.shown[0].first.find("：c 等"), std::string::npos) << messages.shown[0].first;
}

TEST(ListOperations, ImportThatCannotReadLeavesTheListAsItWas) {
  TestFolder folder;
  // A folder named like a list file cannot be read as a file. This is a second way for the read to
  // fail, besides a missing file.
  std::filesystem::create_directory(folder / "folder.txt");
  for (const std::string& path : {folder / "gone.txt", folder / "folder.txt"}) {
    ItemList list;
    Fill(list, 4);
    ScriptedDialog dialog;
    dialog.answer = path;
    RecordingMessages messages;
    itemlist::ImportList(list, dialog, messages);
    EXPECT_EQ(list.ItemCountLabel(), "4") << path;
    ASSERT_EQ(messages.shown.size(), 1u);
    // Each failure keeps all 4 rows and says that the list did not change.
    EXPECT_EQ(messages.shown[0].first.rfind("宝贝列表导入失败，列表没有改变：", 0), 0u) << messages.shown[0].first;
  }
  // Cancel: nothing at all.
  ItemList list;
  Fill(list, 2);
  // With no answer set, the dialog acts as a cancel.
  ScriptedDialog cancel;
  RecordingMessages messages;
  itemlist::ImportList(list, cancel, messages);
  EXPECT_EQ(list.RowCount(), 2u);
  EXPECT_TRUE(messages.shown.empty());
}

TEST(ListOperations, ExportWritesAndReportsTheOutcome) {
  TestFolder folder;
  ItemList list;
  ScriptedDialog dialog;
  dialog.answer = folder / "out.txt";
  RecordingMessages messages;
  // An empty list returns before any dialog is asked.
  itemlist::ExportList(list, dialog, messages);  // empty list: no dialog, no message
  EXPECT_TRUE(dialog.asked.empty());
  EXPECT_TRUE(messages.shown.empty());

  Fill(list, 3);
  itemlist::ExportList(list, dialog, messages);
  ASSERT_EQ(dialog.asked.size(), 1u);
  EXPECT_EQ(dialog.asked[0].mode, ports::FileDialogRequest::Mode::Save);
  EXPECT_EQ(messages.shown.back(), std::make_pair(std::string("宝贝列表已经成功导出！"), std::string("信息：")));
  std::vector<ItemRow> back;
  ASSERT_TRUE(itemlist::ReadListFile(folder / "out.txt", back));
  // The exported file reads back as exactly the list's rows.
  EXPECT_EQ(back, list.Rows());

  // A folder that does not exist makes the write fail. The failure uses the same "信息：" caption as
  // the success.
  dialog.answer = folder / "missing/out.txt";
  itemlist::ExportList(list, dialog, messages);
  EXPECT_EQ(messages.shown.back().first.rfind("宝贝列表导出失败：", 0), 0u) << messages.shown.back().first;
  EXPECT_EQ(messages.shown.back().second, "信息：");
}

TEST(ListOperations, ClipboardAndOpenUseTheCurrentRow) {
  ItemList list;
  list.AppendRow({"网页", "", "https://detail.example/offer/1.html", "1"});
  list.AppendRow({"程序", "", "/usr/bin/xterm", "2"});
  list.AppendRow({"文件", "", "file:///etc/passwd", "3"});
  // An upper-case scheme is still a web address, while the program path and the file: address are
  // not.
  list.AppendRow({"大写", "", "HTTP://detail.example/2", "4"});
  RecordingDesktop desktop;
  RecordingMessages messages;

  // No current row: nothing happens.
  itemlist::CopyItemAddress(list, desktop);
  itemlist::OpenItemPage(list, desktop, messages);
  EXPECT_TRUE(desktop.clipboard.empty() && desktop.opened.empty() && messages.shown.empty());

  list.SetCurrentRow(0);
  itemlist::CopyItemAddress(list, desktop);
  itemlist::CopyItemName(list, desktop);
  EXPECT_EQ(desktop.clipboard, (std::vector<std::string>{"https://detail.example/offer/1.html", "网页"}));
  itemlist::OpenItemPage(list, desktop, messages);
  list.SetCurrentRow(3);
  itemlist::OpenItemPage(list, desktop, messages);
  EXPECT_EQ(desktop.opened,
            (std::vector<std::string>{"https://detail.example/offer/1.html", "HTTP://detail.example/2"}));

  for (std::size_t row : {1u, 2u}) {
    list.SetCurrentRow(row);
    itemlist::OpenItemPage(list, desktop, messages);
  }
  // Each refused row gets its own message in place of being opened.
  EXPECT_EQ(desktop.opened.size(), 2u);  // neither the program nor the file was opened
  ASSERT_EQ(messages.shown.size(), 2u);
  // The message quotes the refused address.
  EXPECT_EQ(messages.shown[0].first, "只能打开以 http:// 或 https:// 开头的宝贝地址：/usr/bin/xterm");
  EXPECT_EQ(messages.shown[0].second, "提示");
}
