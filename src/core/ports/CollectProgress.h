#pragma once
// How far the collection of a shop or a list has come, told by the listing
// core as it goes, so that a caller shows progress from values rather than
// from the log's text. A single item has no pages and tells none.

#include <cstddef>

namespace varnel::ports {

struct CollectProgress {
  enum class Stage {
    FindingPages,  // the first page of the shop or list is loading; the page count is not known yet
    ReadingPage,   // listing page `page` of `pages` is being read
    Ended,         // the collection is over
  };
  Stage stage = Stage::FindingPages;
  long long page = 0;    // the listing page being read, from 1; once ended, the last page read
  long long pages = 0;   // the listing pages the crawl reads; 0 until page discovery has found them
  std::size_t rows = 0;  // the rows this collection has handed over so far
  bool locked = false;   // ended by the marketplace's robot check
  // Once ended: the listing pages that could not be read even when tried
  // again, and whether the first page of the shop or list could not be read.
  std::size_t failedPages = 0;
  bool unreached = false;
  bool operator==(const CollectProgress&) const = default;
};

}  // namespace varnel::ports
