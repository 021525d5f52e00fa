#pragma once
// Item pages as the marketplace serves them today: no `offer_id:"` marker, the
// offer ID in the page's embedded data ("offerId":<digits>) and in the address
// (/offer/<digits>.html), the name in <title> followed by " - 阿里巴巴".

#include <string>
#include <string_view>

#include "core/ports/ItemRow.h"

namespace varnel::listing {

// The row of such a page entered as `address`: the ID of the first
// "offerId":<digits> (or "offerId":"<digits>") of the page, else the digits of
// the address's "/offer/<digits>.html" when the page mentions that number too
// (an error page served at the address does not); the name from <title> (or <title >)
// without the site's name behind it, character references decoded, trimmed;
// the first price the page shows, else empty; the address as entered. The ID
// or the name is empty when the page does not give it.
ports::ItemRow TodayItemRow(std::string_view page, const std::string& address);

}  // namespace varnel::listing
