/*
 * Carries out the list panel's commands on an ItemList through the desktop ports. Import and
 * export build the same dialog request and go through the locked shared-list read and write. The
 * copy commands put a cell of the current row on the clipboard, and opening a page first checks
 * the address scheme. Each command returns quietly when no file is chosen or no row is current,
 * and reports failures through the message sink.
 */
#include "core/itemlist/ListOperations.h"

#include "core/itemlist/SharedListFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::itemlist {

ports::FileDialogRequest ListFileDialogRequest(ports::FileDialogRequest::Mode mode) {
  ports::FileDialogRequest request;
  request.mode = mode;
  request.filter = "宝贝列表文件(*.txt)|*.txt";
  request.defaultExtension = ".txt";
  // Only the open dialog insists on an existing file; the save dialog may name a new one.
  request.mustExist = mode == ports::FileDialogRequest::Mode::Open;
  return request;
}

void ImportList(ItemList& list, ports::FileDialog& dialog, ports::MessageSink& messages) {
  const auto path = dialog.ChooseFile(ListFileDialogRequest(ports::FileDialogRequest::Mode::Open));
  if (!path) return;
  std::vector<ItemRow> rows;
  std::vector<UnfitRow> unfit;
  std::string error;
  if (!ReadSharedList(*path, rows, &error, &unfit)) {
    messages.ShowMessage("宝贝列表导入失败，列表没有改变：无法读取 " + *path + "（" + error + "）", "温馨提示：");
    return;
  }
  list.ReplaceRows(std::move(rows));
  std::string done = "已经成功导入宝贝列表！";
  // Only the first unfit row is named. With 3 unfit rows the text reads "3 个宝贝没有导入，", then that
  // row's problem, "：", its name and " 等".
  if (!unfit.empty()) {
    done += "\n" + std::to_string(unfit.size()) + " 个宝贝没有导入，" + unfit.front().problem + "：" +
            unfit.front().name + (unfit.size() > 1 ? " 等" : "");
  }
  messages.ShowMessage(done, "温馨提示：");
}

void ExportList(const ItemList& list, ports::FileDialog& dialog, ports::MessageSink& messages) {
  if (list.Empty()) return;
  const auto path = dialog.ChooseFile(ListFileDialogRequest(ports::FileDialogRequest::Mode::Save));
  if (!path) return;
  const auto written = WriteSharedList(*path, list.Rows());
  if (!written) {
    messages.ShowMessage("宝贝列表导出失败：无法写入 " + *path + "（" + written.error + "）", "信息：");
    return;
  }
  messages.ShowMessage("宝贝列表已经成功导出！", "信息：");
}

void CopyItemAddress(const ItemList& list, ports::Clipboard& clipboard) {
  if (const auto row = list.CurrentRow()) clipboard.SetText(list.CellText(*row, kAddressColumn));
}

void CopyItemName(const ItemList& list, ports::Clipboard& clipboard) {
  if (const auto row = list.CurrentRow()) clipboard.SetText(list.CellText(*row, kNameColumn));
}

bool IsWebAddress(std::string_view address) {
  const std::string lower = text::AsciiLower(address.substr(0, 8));
  return (lower.rfind("http://", 0) == 0 && address.size() > 7) ||
         (lower.rfind("https://", 0) == 0 && address.size() > 8);
}

void OpenItemPage(const ItemList& list, ports::DesktopOpener& opener, ports::MessageSink& messages) {
  const auto row = list.CurrentRow();
  if (!row) return;
  const std::string address = list.CellText(*row, kAddressColumn);
  if (!IsWebAddress(address)) {
    messages.ShowMessage("只能打开以 http:// 或 https:// 开头的宝贝地址：" + address, "提示");
    return;
  }
  opener.Open(address);
}

}  // namespace varnel::itemlist
