#pragma once
// What the address of "添加到列表" names: one item, a category or search list,
// or a whole shop. The window and the command line turn their own words for
// it into this value; the listing core never sees the words.

#include <functional>

namespace varnel::listing {

enum class InputMode {
  None,  // no mode chosen: a press adds nothing
  Item,  // 单品
  List,  // 列表
  Shop,  // 店铺
};

// The input mode chosen now. A crawl asks it again before every listing
// page, since the user may choose another mode while the crawl runs.
using InputModeSource = std::function<InputMode()>;

}  // namespace varnel::listing
