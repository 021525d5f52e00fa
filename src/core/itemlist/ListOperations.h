#pragma once
// What the list panel's buttons and context menu do with the item list.
// Dialogs, the clipboard and the "open" action come through the desktop ports.

#include "core/ports/Clipboard.h"
#include "core/ports/DesktopOpener.h"
#include "core/ports/FileDialog.h"
#include "core/ports/MessageSink.h"
#include "core/itemlist/ItemList.h"

namespace varnel::itemlist {

// The dialog of "导入列表" and "导出列表" (an open dialog for import, a save
// dialog for export).
ports::FileDialogRequest ListFileDialogRequest(ports::FileDialogRequest::Mode mode);

// `ImportList` ("导入列表"): replaces the list with the rows of a chosen list
// file. The file is read whole first, under the list's lock (another command
// may be changing it); when it cannot be read the list stays as it was and a
// message says why. Rows whose ID or address the list cannot hold are left
// out, and the confirmation says how many.
void ImportList(ItemList& list, ports::FileDialog& dialog, ports::MessageSink& messages);

// `ExportList` ("导出列表"): writes the list to a chosen list file, under the
// list's lock, and reports whether the write succeeded. An empty list does
// nothing.
void ExportList(const ItemList& list, ports::FileDialog& dialog, ports::MessageSink& messages);

// `CopyItemAddress`, `CopyItemName`: the current row's address or name to the
// clipboard; nothing without a current row.
void CopyItemAddress(const ItemList& list, ports::Clipboard& clipboard);
void CopyItemName(const ItemList& list, ports::Clipboard& clipboard);

// `OpenItemPage` ("用IE打开宝贝链接"): shows the current row's address in the
// web browser. A list file is outside input, so only http and https
// addresses are opened; any other gets a message.
void OpenItemPage(const ItemList& list, ports::DesktopOpener& opener, ports::MessageSink& messages);

// Whether `address` is an http or https address (scheme without ASCII case).
bool IsWebAddress(std::string_view address);

}  // namespace varnel::itemlist
