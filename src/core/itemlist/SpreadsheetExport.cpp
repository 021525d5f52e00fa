#include "core/itemlist/SpreadsheetExport.h"

#include <cstdlib>
#include <unistd.h>
#include <xlsxwriter.h>

namespace varnel::itemlist {
namespace {

// Removes the library's scratch file whatever happens.
struct ScratchFile {
  std::string path;
  ~ScratchFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The built-in number format "@" (text).
constexpr uint8_t kTextFormat = 49;

}  // namespace

std::string SpreadsheetPath(const std::string& runDir) { return runDir + "/temp.xlsx"; }

text::WriteResult WriteSpreadsheet(const ItemList& list, const std::string& path, ports::EventPump* pump) {
  // libxlsxwriter writes to a file name of its own; it writes a scratch file
  // beside the target, which then goes through the atomic writer, so a reader
  // never sees half a workbook.
  ScratchFile scratch;
  {
    std::string pattern = FolderOf(path) + "/.temp.xlsx.XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {false, "无法建立临时文件 " + pattern};
    ::close(fd);
    scratch.path = pattern;
  }

  lxw_workbook* workbook = workbook_new(scratch.path.c_str());
  if (!workbook) return {false, "无法建立表格"};
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  lxw_format* textCell = workbook_add_format(workbook);
  format_set_num_format_index(textCell, kTextFormat);
  // Data cells: text format, shrink-to-fit off (a new format's default).
  lxw_format* dataCell = workbook_add_format(workbook);
  format_set_num_format_index(dataCell, kTextFormat);

  lxw_error status = LXW_NO_ERROR;
  for (lxw_col_t col = 0; col < 4 && status == LXW_NO_ERROR; ++col) {
    status = worksheet_write_string(sheet, 0, col, kSheetHeader[col], textCell);
  }
  for (std::size_t row = 0; row < list.RowCount() && status == LXW_NO_ERROR; ++row) {
    if (pump) pump->ProcessPendingEvents();
    for (int col = 0; col < 4 && status == LXW_NO_ERROR; ++col) {
      const std::string value = list.CellText(row, col);
      status = worksheet_write_string(sheet, static_cast<lxw_row_t>(row + 1), static_cast<lxw_col_t>(col),
                                      value.c_str(), dataCell);
    }
  }
  const lxw_error closed = workbook_close(workbook);
  if (status == LXW_NO_ERROR) status = closed;
  if (status != LXW_NO_ERROR) return {false, lxw_strerror(status)};

  std::string bytes;
  std::string error;
  if (!text::ReadWholeFile(scratch.path, bytes, &error)) return {false, error};
  return text::WriteFileAtomically(path, bytes);
}

void SpreadsheetExport(const ItemList& list, const std::string& runDir, ports::DesktopOpener& opener,
                       ports::MessageSink& messages, ports::EventPump* pump) {
  const std::string path = SpreadsheetPath(runDir);
  const auto written = WriteSpreadsheet(list, path, pump);
  if (pump) pump->ProcessPendingEvents();
  if (!written) {
    messages.ShowMessage("宝贝列表表格没有生成：无法写入 " + path + "（" + written.error + "）", "提示");
    return;
  }
  opener.Open(path);
}

}  // namespace varnel::itemlist
