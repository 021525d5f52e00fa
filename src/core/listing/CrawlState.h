#pragma once
// What AddToList sets up for CrawlListing: the kind of list, its key, the
// shop's host and how far the crawl has come.

#include <string>

namespace varnel::listing {

struct CrawlState {
  // 0 none, 1 list addressed by "scid=", 2 by a category ("catId=" or
  // "category-"), 3 list address used directly ("offerlist_" or "keywords=").
  int listKind = 0;
  std::string listKey;  // scid or category value (kinds 1, 2); the trimmed address (kind 3)
  std::string host;     // host part of the entered address
  long long pageCount = 0;
  long long currentPage = 0;  // last page number read; 0 before the first
};

}  // namespace varnel::listing
