#pragma once
// What the address of "添加到列表" names: one item, a category or search list,
// or a whole shop. The window and the command line turn their own words for
// it into this value; the listing core never sees the words.

namespace varnel::listing {

enum class InputMode {
  None,  // no mode chosen: a press adds nothing
  Item,  // 单品
  List,  // 列表
  Shop,  // 店铺
};

}  // namespace varnel::listing
