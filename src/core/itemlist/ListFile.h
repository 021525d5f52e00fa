#pragma once
// The list file: a GBK text file, one row a line as
// name "||" ID "||" price "||" address, every line ending in CR LF.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/ItemRow.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace varnel::itemlist {

// A row of the list is the value the core's ports carry.
using ports::ItemRow;

// A name or price made fit for the list file: line breaks and every run of
// two or more "|" become one space, other control characters are dropped, a
// "|" at the end (which would join the separator behind it) becomes a space,
// and leading spaces go (the file loses them at its start).
std::string FitListText(std::string_view text);

// Makes a row that enters the list fit the list file, so that the row written
// is the row read back (up to characters GBK cannot hold). Name and price are
// cleaned with FitListText; ID and address are only checked: the answer is
// empty when the row fits, else what is wrong with it ("ID含有…", "ID不是数字"
// or "地址含有…"), and such a row must not enter the list.
std::string FitRowForList(ItemRow& row);

// The file's bytes for `rows`: GBK, CR LF after every line, the whole text
// trimmed of ASCII and full-width spaces at both ends.
text::Bytes ListFileBytes(const std::vector<ItemRow>& rows);

// What a line of a list file (without its end, GBK) holds.
enum class ListLine {
  NotARow,  // not four pieces (or an empty address): skipped without a word
  Row,      // a row, made fit for the list
  Unfit,    // four pieces, but an ID or address the list cannot hold
};
// Reads one line: a line ends at LF, NUL or 0x1A (a CR right before the LF
// is dropped); it is split at every "||", a last empty piece not counting;
// four pieces are name, ID, price, address. `problem` (may be null) gets
// what FitRowForList said of an unfit row.
ListLine ReadListLine(std::string_view gbkLine, ItemRow& row, std::string* problem = nullptr);

// Calls `visit` for every line of a list file's bytes, in order, with the
// line without its end and the offsets [begin, next) of the line and its end
// in `bytes`.
void ForEachListLine(std::string_view bytes,
                     const std::function<void(std::string_view line, std::size_t begin, std::size_t next)>& visit);

// One row that a list file holds but the list cannot take, for the log.
struct UnfitRow {
  std::string name;     // the row's name, made fit
  std::string problem;  // what FitRowForList said
};

// The rows of a list file's bytes (lines as ReadListLine reads them). Lines
// that are not rows are skipped; unfit rows are skipped and, when `unfit` is
// given, reported there.
std::vector<ItemRow> ParseListFile(std::string_view bytes, std::vector<UnfitRow>* unfit = nullptr);

// Writes `rows` to `path` whole, replacing an existing file.
text::WriteResult WriteListFile(const std::string& path, const std::vector<ItemRow>& rows);

// The largest list file read: a list of some 250 000 rows. A larger one is
// refused unread (an item list is copied 1000 rows a run).
inline constexpr std::size_t kMaxListFileBytes = std::size_t{64} << 20;

// Reads the whole file and parses it; false with the reason when it cannot be
// opened or read, or is larger than kMaxListFileBytes.
bool ReadListFile(const std::string& path, std::vector<ItemRow>& rows, std::string* error = nullptr,
                  std::vector<UnfitRow>* unfit = nullptr);

}  // namespace varnel::itemlist
