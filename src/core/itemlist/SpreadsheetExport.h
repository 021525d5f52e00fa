#pragma once
// "用EXCEL打开宝贝列表": the whole item list as a spreadsheet, opened in the
// desktop's program for .xlsx files.

#include <string>

#include "core/ports/DesktopOpener.h"
#include "core/ports/EventPump.h"
#include "core/ports/MessageSink.h"
#include "core/itemlist/ItemList.h"
#include "core/text/AtomicFile.h"

namespace varnel::itemlist {

// The header row of the sheet.
inline constexpr const char* kSheetHeader[4] = {"宝贝名称", "宝贝价格", "宝贝地址", "id"};

// <run dir>/temp.xlsx
std::string SpreadsheetPath(const std::string& runDir);

// Writes the sheet to `path`: the header row, then one row per list row
// (name, price, address, ID), every cell a string in text format so IDs and
// prices stay exactly as listed. `pump` (may be null) runs once per row.
text::WriteResult WriteSpreadsheet(const ItemList& list, const std::string& path, ports::EventPump* pump);

// `SpreadsheetExport`: writes <run dir>/temp.xlsx and opens it. A failed write
// is reported and nothing is opened.
void SpreadsheetExport(const ItemList& list, const std::string& runDir, ports::DesktopOpener& opener,
                       ports::MessageSink& messages, ports::EventPump* pump = nullptr);

}  // namespace varnel::itemlist
