#pragma once
// Where listing pages come from: the desktop program's embedded browser, or
// plain HTTP for the command line and the tests.

#include <optional>
#include <string>

#include "core/ports/EventPump.h"
#include "core/text/Gbk.h"

namespace varnel::ports {

class PageSource : public EventPump {
 public:
  // Loads the address and gives back the document's markup as bytes (empty
  // when nothing was loaded). Writes the security-check line itself when the
  // page it lands on is the security check.
  virtual text::Bytes LoadPage(const std::string& address) = 0;
  // Further texts of the page that LoadPage loaded last, for pages whose first
  // text the listing markers were not written for: `n` counts from 1; nothing
  // when the source has no such text (a text it has may still be empty). A browser's own serialisation
  // differs from the markup the marketplace's patterns expect (see
  // BrowserPageSource), so it offers a serialisation in the style those
  // patterns were written against and then the page as the server sent it.
  virtual std::optional<text::Bytes> OtherPageText(int /*n*/) { return std::nullopt; }
  // Why the page that LoadPage loaded last could not be read (no answer, an
  // HTTP error status, a page over its size cap), in words for the log;
  // empty when it was read. A source that cannot tell says nothing.
  virtual std::string LastLoadProblem() { return {}; }
  // True when text `n` may ask the marketplace for the page again (the page
  // as received, when the browser no longer holds it): it is not asked for
  // when the texts before it found everything, so that the marketplace sees
  // each page once.
  virtual bool OtherPageTextAsksAgain(int /*n*/) { return false; }
  // The location name of the current page: its title, or its address when it
  // has none.
  virtual std::string LocationName() = 0;
  // Processes pending window events, blocks for `milliseconds`, processes them
  // again.
  virtual void EventPause(int milliseconds) = 0;
};

}  // namespace varnel::ports
