#pragma once
// The offers in the data that script-drawn pages of the marketplace carry in
// their scripts ("var pageConfig = {... "listOffer":[{...}, ...]}"), from which
// the scripts draw the offer cards.

#include <string>
#include <string_view>
#include <vector>

namespace varnel::listing {

// One offer object: an object literal in a script of the page that holds an
// offer ID ("offerId", "infoId" or "id", ASCII letter case ignored; a number
// or a string of digits) and a title ("title" or "subject") of its own. An
// object that holds further offer objects is a list of them, not an offer.
struct EmbeddedOffer {
  size_t position = 0;  // where the object begins in the page
  std::string id;
  std::string title;  // markup removed (the keyword highlight tags), entities decoded, trimmed
  std::string price;  // its "price" when above 0, as written; else empty
};

// Every offer object of the page's scripts, in page order. The scan reads
// object literals without evaluating anything: strings, comments, regular
// expression and template literals are stepped over, so a brace inside them
// does not count; a script it cannot follow yields fewer offers, never a fault.
std::vector<EmbeddedOffer> FindEmbeddedOffers(std::string_view page);

// The digits of the first "offerId":<digits> or "offerId":"<digits>" in the
// page; empty when there is none.
std::string FirstEmbeddedOfferId(std::string_view page);

}  // namespace varnel::listing
