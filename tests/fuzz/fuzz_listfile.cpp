// The list file reader on any bytes: it must not crash, and writing what it
// read and reading that again must give the same rows (less those with an
// empty address, which a written line cannot carry) and the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/itemlist/ListFile.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto rows = itemlist::ParseListFile(bytes);
  std::erase_if(rows, [](const ports::ItemRow& row) { return row.address.empty(); });
  const auto written = itemlist::ListFileBytes(rows);
  const auto again = itemlist::ParseListFile(written);
  if (again.size() != rows.size()) std::abort();
  if (itemlist::ListFileBytes(again) != written) std::abort();
  return 0;
}
