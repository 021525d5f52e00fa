/*
 * Tests SpreadsheetExport, which writes the list as temp.xlsx in the given run folder and opens it
 * through the desktop port. The helpers read the result back by piping zip members through the
 * unzip command and parsing the shared strings, the first sheet and the style sheet with pugixml.
 * That way each cell's text, type and number format can be checked. A failed write shows a message
 * and opens nothing.
 */
#include "RecordingPorts.h"
#include "core/itemlist/SpreadsheetExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <vector>

#include "TestFolder.h"
#include "core/text/AtomicFile.h"

using namespace varnel;
using itemlist::ItemList;

namespace {

// One member of the .xlsx (a zip) through unzip.
std::string ZipMember(const std::string& zip, const std::string& member) {
  // The paths are put in single quotes for the shell. They come from the test's own folder.
  const std::string command = "unzip -p '" + zip + "' '" + member + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  // If popen fails or the member is missing, the result is empty; load_string then gives an empty
  // document and no cells.
  return out;
}

// A cell as written in the sheet XML: ref is its address such as "B2", and style is the index into
// cellXfs.
struct Cell {
  std::string ref;
  std::string type;  // "s" for a shared string, empty for a blank cell
  std::string text;
  int style = 0;
};

// The cells of the first sheet in order, their text looked up in the shared strings.
std::vector<Cell> ReadCells(const std::string& xlsx, std::vector<std::string>* textFormats = nullptr) {
  pugi::xml_document strings, sheet, styles;
  strings.load_string(ZipMember(xlsx, "xl/sharedStrings.xml").c_str());
  sheet.load_string(ZipMember(xlsx, "xl/worksheets/sheet1.xml").c_str());
  styles.load_string(ZipMember(xlsx, "xl/styles.xml").c_str());
  std::vector<std::string> table;
  // A shared string's index is its position among the <si> elements, and a cell's <v> holds that
  // index.
  for (auto si : strings.child("sst").children("si")) table.push_back(si.child("t").text().get());
  if (textFormats) {
    for (auto xf : styles.child("styleSheet").child("cellXfs").children("xf")) {
      // One number format ID per xf, in order, so formats[style] is a cell's format.
      textFormats->push_back(xf.attribute("numFmtId").value());
    }
  }
  std::vector<Cell> cells;
  for (auto row : sheet.child("worksheet").child("sheetData").children("row")) {
    for (auto c : row.children("c")) {
      // as_int gives 0 when the cell has no "s" attribute.
      Cell cell{c.attribute("r").value(), c.attribute("t").value(), "", c.attribute("s").as_int()};
      // at() throws on an index past the table, so a bad reference fails the test and is not read
      // past the end.
      if (cell.type == "s") cell.text = table.at(c.child("v").text().as_uint());
      cells.push_back(cell);
    }
  }
  return cells;
}

using fakes::RecordingDesktop;
using fakes::RecordingMessages;

}  // namespace

TEST(SpreadsheetExport, EveryCellIsTextInListOrder) {
  TestFolder run;
  ItemList list;
  list.AppendRow({"女式风衣", "88.00", "http://x/1", "0012"});
  list.AppendRow({"长号", "", "http://x/2", "1234567890123456789"});
  RecordingDesktop desktop;
  RecordingMessages messages;
  // The desktop is also passed as the last argument, and its pumped count must reach at least 2.
  itemlist::SpreadsheetExport(list, run.Path(), desktop, messages, &desktop);
  const std::string path = run / "temp.xlsx";
  EXPECT_EQ(desktop.opened, std::vector<std::string>{path});
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_GE(desktop.pumped, 2);

  std::vector<std::string> formats;
  const auto cells = ReadCells(path, &formats);
  // The header row comes first. The IDs are stored as text, so "0012" keeps its zeros and the
  // 19-digit ID keeps every digit.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"A1", "宝贝名称"}, {"B1", "宝贝价格"}, {"C1", "宝贝地址"},   {"D1", "id"},
      {"A2", "女式风衣"}, {"B2", "88.00"},    {"C2", "http://x/1"}, {"D2", "0012"},
      {"A3", "长号"},     {"B3", ""},         {"C3", "http://x/2"}, {"D3", "1234567890123456789"}};
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].ref, expected[i].first);
    EXPECT_EQ(cells[i].text, expected[i].second) << cells[i].ref;
    // Strings, except the empty price, which is a blank cell; all in text format "@" (49).
    EXPECT_EQ(cells[i].type, expected[i].second.empty() ? "" : "s") << cells[i].ref;
    ASSERT_LT(static_cast<std::size_t>(cells[i].style), formats.size());
    EXPECT_EQ(formats[cells[i].style], "49") << cells[i].ref;
  }
  // No scratch file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.Path()), {}), 1);
}

TEST(SpreadsheetExport, EmptyListGivesTheHeaderAndASecondExportReplacesTheFirst) {
  TestFolder run;
  ItemList list;
  list.AppendRow({"a", "1", "u", "9"});
  RecordingDesktop desktop;
  RecordingMessages messages;
  itemlist::SpreadsheetExport(list, run.Path(), desktop, messages);
  list.ClearList();
  itemlist::SpreadsheetExport(list, run.Path(), desktop, messages);
  EXPECT_EQ(desktop.opened.size(), 2u);
  // Four cells means header only: the second export replaced the first file.
  EXPECT_EQ(ReadCells(run / "temp.xlsx").size(), 4u);
}

TEST(SpreadsheetExport, AFailedWriteIsReportedAndNothingOpens) {
  TestFolder run;
  ItemList list;
  RecordingDesktop desktop;
  RecordingMessages messages;
  // The run folder "missing" does not exist, so the write cannot happen.
  itemlist::SpreadsheetExport(list, run / "missing", desktop, messages);
  EXPECT_TRUE(desktop.opened.empty());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].first.rfind("宝贝列表表格没有生成：", 0), 0u) << messages.shown[0].first;
}
