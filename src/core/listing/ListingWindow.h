#pragma once
// What listing collection reads and writes of the main window.

#include <cstddef>
#include <string>

#include "ports/ItemRow.h"
#include "listing/InputMode.h"

namespace varnel::listing {

class ListingWindow {
 public:
  virtual ~ListingWindow() = default;
  // The text of AddressBox, as typed.
  virtual std::string AddressText() = 0;
  // The input mode chosen now; read again for every listing page.
  virtual InputMode CurrentInputMode() = 0;
  // Appends a row at the end of ItemList.
  virtual void AppendItemRow(const ports::ItemRow& row) = 0;
  virtual size_t ItemRowCount() = 0;
  // ItemCountLabel, beside "宝贝数：".
  virtual void SetItemCountLabel(const std::string& text) = 0;
  // A collection started (true) or ended (false): the window disables
  // "添加到列表" meanwhile.
  virtual void CollectingChanged(bool /*collecting*/) {}
};

}  // namespace varnel::listing
