#include "core/itemlist/ListFile.h"

#include "core/text/TextRoutines.h"

namespace varnel::itemlist {
namespace {

constexpr std::string_view kSeparator = "||";
constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // "　"

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// U+0080..U+009F, the C1 control characters, in UTF-8.
bool IsC1Control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

bool HoldsControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (IsControlByte(static_cast<unsigned char>(text[i])) || IsC1Control(text, i)) return true;
  return false;
}

std::string WithoutLeadingSpaces(std::string text) {
  std::size_t start = 0;
  while (true) {
    if (text.compare(start, 1, " ") == 0) {
      start += 1;
    } else if (text.compare(start, kFullWidthSpace.size(), kFullWidthSpace) == 0) {
      start += kFullWidthSpace.size();
    } else {
      break;
    }
  }
  return text.substr(start);
}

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

}  // namespace

std::string FitListText(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      plain += ' ';
    } else if (IsC1Control(text, i)) {
      ++i;
    } else if (!IsControlByte(static_cast<unsigned char>(c))) {
      plain += c;
    }
  }
  std::string fit;
  fit.reserve(plain.size());
  for (std::size_t i = 0; i < plain.size();) {
    if (plain[i] != '|') {
      fit += plain[i++];
      continue;
    }
    std::size_t end = i;
    while (end < plain.size() && plain[end] == '|') ++end;
    fit += (end - i >= 2 || end == plain.size()) ? ' ' : '|';
    i = end;
  }
  return fit;
}

std::string FitRowForList(ItemRow& row) {
  row.name = WithoutLeadingSpaces(FitListText(row.name));
  row.price = FitListText(row.price);
  constexpr const char* kWhat = "含有列表文件不能保存的字符（换行、控制字符或“||”）";
  // An ID ending in "|" would join the separator behind it.
  if (HoldsControl(row.offerId) || row.offerId.find(kSeparator) != std::string::npos ||
      (!row.offerId.empty() && row.offerId.back() == '|'))
    return std::string("ID") + kWhat;
  if (HoldsControl(row.address) || row.address.find(kSeparator) != std::string::npos)
    return std::string("地址") + kWhat;
  // The ID goes into the request and, unquoted, into the package: only digits
  // are an ID (none: a row the copy run sets aside). The list file reads no
  // other, so a row with another ID never enters the list either.
  if (row.offerId.find_first_not_of("0123456789") != std::string::npos) return "ID不是数字";
  return {};
}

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

ListLine ReadListLine(std::string_view gbkLine, ItemRow& row, std::string* problem) {
  if (gbkLine.empty()) return ListLine::NotARow;
  // Split after conversion: a GBK trail byte can be "|", a UTF-8 byte of a
  // character never is.
  const std::string line = text::GbkToUtf8(gbkLine);
  const auto pieces = SplitPieces(line);
  if (pieces.size() != 4) return ListLine::NotARow;
  row = ItemRow{std::string(pieces[0]), std::string(pieces[2]), std::string(pieces[3]), std::string(pieces[1])};
  // A file edited by hand may hold anything: what the list would not take
  // is left out.
  std::string unfit = FitRowForList(row);
  if (unfit.empty()) return ListLine::Row;
  if (problem) *problem = std::move(unfit);
  return ListLine::Unfit;
}

void ForEachListLine(std::string_view bytes,
                     const std::function<void(std::string_view line, std::size_t begin, std::size_t next)>& visit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\0' && c != '\x1a') continue;
    std::string_view line = bytes.substr(start, i - start);
    if (c == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line, start, i + 1);
    start = i + 1;
  }
  if (start < bytes.size()) visit(bytes.substr(start), start, bytes.size());
}

std::vector<ItemRow> ParseListFile(std::string_view bytes, std::vector<UnfitRow>* unfit) {
  std::vector<ItemRow> rows;
  ForEachListLine(bytes, [&](std::string_view line, std::size_t, std::size_t) {
    ItemRow row;
    std::string problem;
    switch (ReadListLine(line, row, &problem)) {
      case ListLine::Row:
        rows.push_back(std::move(row));
        break;
      case ListLine::Unfit:
        if (unfit) unfit->push_back(UnfitRow{std::move(row.name), std::move(problem)});
        break;
      case ListLine::NotARow:
        break;
    }
  });
  return rows;
}

text::WriteResult WriteListFile(const std::string& path, const std::vector<ItemRow>& rows) {
  return text::WriteFileAtomically(path, ListFileBytes(rows));
}

bool ReadListFile(const std::string& path, std::vector<ItemRow>& rows, std::string* error,
                  std::vector<UnfitRow>* unfit) {
  text::FileRead read = text::ReadFile(path, kMaxListFileBytes);
  if (!read) {
    if (error)
      *error = read.status == text::ReadStatus::TooLarge
                   ? "列表文件超过 " + std::to_string(kMaxListFileBytes >> 20) + " MiB 的上限（" + path + "）"
                   : read.error;
    return false;
  }
  rows = ParseListFile(read.bytes, unfit);
  return true;
}

}  // namespace varnel::itemlist
