#pragma once
// The fixed pieces of markup that the reader looks for and the writer puts out.

#include <string_view>

namespace varnel::pathdoc {

// Heads every written document; the text it promises is GBK (see ToBytes).
inline constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
inline constexpr std::string_view kCDataOpen = "<![CDATA[";
inline constexpr std::string_view kCDataClose = "]]>";

}  // namespace varnel::pathdoc
