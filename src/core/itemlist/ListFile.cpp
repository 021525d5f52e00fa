#include "itemlist/ListFile.h"

#include "text/TextRoutines.h"

namespace varnel::itemlist {
namespace {

constexpr std::string_view kSeparator = "||";

// Splits one line (UTF-8) at every "||"; the piece after the last separator
// counts only when it is not empty.
std::vector<std::string_view> SplitPieces(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = line.find(kSeparator, pos);
    if (at == std::string_view::npos) break;
    pieces.push_back(line.substr(pos, at - pos));
    pos = at + kSeparator.size();
  }
  if (pos < line.size()) pieces.push_back(line.substr(pos));
  return pieces;
}

void AddRowFromLine(std::string_view gbkLine, std::vector<ItemRow>& rows) {
  if (gbkLine.empty()) return;
  // Split after conversion: a GBK trail byte can be "|", a UTF-8 byte of a
  // character never is.
  const std::string line = text::GbkToUtf8(gbkLine);
  const auto pieces = SplitPieces(line);
  if (pieces.size() != 4) return;
  rows.push_back(ItemRow{std::string(pieces[0]), std::string(pieces[2]), std::string(pieces[3]),
                         std::string(pieces[1])});
}

}  // namespace

text::Bytes ListFileBytes(const std::vector<ItemRow>& rows) {
  std::string textUtf8;
  for (const ItemRow& row : rows) {
    textUtf8 += row.name;
    textUtf8 += kSeparator;
    textUtf8 += row.offerId;
    textUtf8 += kSeparator;
    textUtf8 += row.price;
    textUtf8 += kSeparator;
    textUtf8 += row.address;
    textUtf8 += "\r\n";
  }
  return text::Utf8ToGbk(text::Trim(textUtf8));
}

std::vector<ItemRow> ParseListFile(std::string_view bytes) {
  std::vector<ItemRow> rows;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    const bool atEnd = i == bytes.size();
    const char c = atEnd ? '\n' : bytes[i];
    if (c != '\n' && c != '\0' && c != '\x1a') continue;
    std::string_view line = bytes.substr(start, i - start);
    if (!atEnd && c == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    AddRowFromLine(line, rows);
    start = i + 1;
  }
  return rows;
}

text::WriteResult WriteListFile(const std::string& path, const std::vector<ItemRow>& rows) {
  return text::WriteFileAtomically(path, ListFileBytes(rows));
}

bool ReadListFile(const std::string& path, std::vector<ItemRow>& rows, std::string* error) {
  std::string bytes;
  if (!text::ReadWholeFile(path, bytes, error)) return false;
  rows = ParseListFile(bytes);
  return true;
}

}  // namespace varnel::itemlist
