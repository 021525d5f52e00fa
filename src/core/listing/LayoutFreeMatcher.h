#pragma once
// The layout-free reading of a listing page, for the pages the marketplace
// draws with scripts today, on which none of the four layouts' patterns find
// anything: the offers come from the page's embedded data and from its links
// to item pages, not from the markup around them.

#include <string>
#include <string_view>
#include <vector>

#include "core/ports/ItemRow.h"

namespace varnel::listing {

// One row per distinct offer ID, in page order: first the offer objects of the
// page's scripts, then the links to "//" + `marketDetailHost` + "/offer/<ID>.html"
// for IDs not yet seen. Each row's address is "http://" + `marketDetailHost` +
// "/offer/<ID>.html"; its name is the offer object's title (highlight markup
// removed) or, for a link, its card's title; its price is the one the offer's
// card shows after a yen sign, else the offer object's price above 0, else
// empty.
//
// An offer's card is the stretch of markup (scripts left out) that begins at
// its first link, or for an offer of the data without a link at the first
// place its title is shown, and ends where the next offer's card begins (at
// most kCardReach bytes on).
std::vector<ports::ItemRow> MatchLayoutFree(std::string_view page, const std::string& marketDetailHost);

// How far an offer's card reaches at most, so that the last card of a page
// does not take a price from the page's footer.
inline constexpr size_t kCardReach = 16384;

}  // namespace varnel::listing
