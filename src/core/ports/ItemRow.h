#pragma once
// One row of the item list: name, price, item address, offer ID.

#include <string>

namespace varnel::ports {

struct ItemRow {
  std::string name;
  std::string price;
  std::string address;
  std::string offerId;
  bool operator==(const ItemRow&) const = default;
};

}  // namespace varnel::ports
