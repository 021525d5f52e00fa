#pragma once
// The list file: a GBK text file, one row a line as
// name "||" ID "||" price "||" address, every line ending in CR LF.

#include <string>
#include <string_view>
#include <vector>

#include "itemlist/ItemRow.h"
#include "text/AtomicFile.h"
#include "text/Gbk.h"

namespace varnel::itemlist {

// The file's bytes for `rows`: GBK, CR LF after every line, the whole text
// trimmed of ASCII and full-width spaces at both ends.
text::Bytes ListFileBytes(const std::vector<ItemRow>& rows);

// The rows of a list file's bytes. A line ends at LF, NUL or 0x1A (a CR right
// before the LF is dropped); it is split at every "||", a last empty piece not
// counting; a line of exactly four pieces (name, ID, price, address) is a row,
// any other line is skipped.
std::vector<ItemRow> ParseListFile(std::string_view bytes);

// Writes `rows` to `path` whole, replacing an existing file.
text::WriteResult WriteListFile(const std::string& path, const std::vector<ItemRow>& rows);

// Reads the whole file and parses it; false with the reason when it cannot be
// opened or read.
bool ReadListFile(const std::string& path, std::vector<ItemRow>& rows, std::string* error = nullptr);

}  // namespace varnel::itemlist
