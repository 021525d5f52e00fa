#pragma once
// What a collection does to its caller: the log lines it writes, the rows it
// finds, how far it has come and whether one is running. The caller keeps the
// list; the collection never reads it.

#include <cstddef>
#include <vector>

#include "core/ports/CollectProgress.h"
#include "core/ports/ItemRow.h"
#include "core/ports/LogSink.h"

namespace varnel::ports {

class CollectView : public LogSink {
 public:
  // The rows found on one listing page, or the row of a single item, in the
  // order found; called once per page read, also when it found none. The
  // caller adds them at the end of its list and keeps them (the command line
  // saves its list file here, so that an interrupted crawl keeps what it
  // found) and returns the number of rows its list holds now, earlier ones
  // included: the running total that the log reports.
  virtual std::size_t RowsFound(const std::vector<ItemRow>& rows) = 0;
  // Whether the caller's list holds a row of this offer ID already: a
  // collection adds an offer once. A caller that cannot tell says no.
  virtual bool ListHolds(const std::string& /*offerId*/) { return false; }
  // The collection of a shop or a list has come a step further.
  virtual void CollectProgressed(const CollectProgress& /*progress*/) {}
  // A collection started (true) or ended (false): the window disables
  // "添加到列表" meanwhile.
  virtual void CollectingChanged(bool /*collecting*/) {}
};

}  // namespace varnel::ports
