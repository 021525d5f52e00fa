#pragma once
// The wait of an embedded browser for a listing page, shared by every page
// source that is a real browser: it keeps the window responsive while the page
// loads and tells the user when the marketplace shows its security check.

#include <string>

#include "core/ports/LogSink.h"
#include "core/ports/PageSource.h"
#include "core/text/Gbk.h"

namespace varnel::listing {

// What the wait needs of the browser control.
class PageBrowser {
 public:
  virtual ~PageBrowser() = default;
  virtual void Navigate(const std::string& address) = 0;
  // The document's ready state is complete and the browser is not busy.
  virtual bool LoadFinished() = 0;
  // The current page's title, or its address when it has none.
  virtual std::string LocationName() = 0;
  // The outer markup of the document's root element (UTF-8); empty when the
  // document has no body.
  virtual std::string DocumentMarkup() = 0;
  // The document serialised as the browser the marketplace's listing
  // patterns were written against did it (UTF-8): tag names in capitals,
  // attribute values without quotes where they need none (address attributes
  // always quoted), CR LF line breaks and a CR LF before each block element.
  // Empty when the browser cannot give it.
  virtual std::string LegacyMarkup() { return {}; }
  // The current page's bytes as the server sends them (fetched again with the
  // page's cookies); empty when the browser cannot give them.
  virtual text::Bytes ReceivedPage() { return {}; }
  // A short mark of the document's content that changes whenever the content
  // does (scripts still drawing it); empty when the browser cannot tell.
  virtual std::string ContentMark() { return {}; }
  // How long, in milliseconds, the loaded document's content has stayed as
  // it is: since the end of its load or its last change, whichever came
  // later; kNeverChanges for a document that runs no script (it cannot change
  // once loaded); 0 while it still loads. Negative when the browser cannot
  // tell: the content mark is followed then.
  virtual int QuietMs() { return -1; }
  static constexpr int kNeverChanges = 1 << 30;
  // Why the last navigation could not load its page (an HTTP error status,
  // no answer), in words for the log as PageSource::LastLoadProblem gives
  // them; empty when it loaded or the browser cannot tell.
  virtual std::string LoadProblem() { return {}; }
};

// Navigates and waits in cycles of one second: the page is taken as soon as
// it has loaded and its content has stayed the same for a short quiet time
// (at once when it runs no script), and a loaded page whose content keeps
// changing after 3 cycles, as before. At most 16 cycles; a page still loading
// after that is taken as it is. A browser that tells how long its content
// has been quiet is asked every 10 ms while the page loads and then waited on
// for just the rest of the quiet time; one that only gives a content mark is
// compared every 50 ms. Every cycle that shows the security-check host (SecurityCheckHost)
// writes the locked line, the one that ends the wait included.
// The markup comes back in the charset it declares (GBK when none), ready for
// PageText.
text::Bytes BrowserFetch(PageBrowser& browser, ports::PageSource& events, ports::LogSink& log,
                         const std::string& address, const std::string& securityCheckHost);

// Serialised markup (UTF-8) as bytes in the charset it declares (GBK when it
// declares none), ready for PageText.
text::Bytes MarkupBytes(const std::string& markup);

// The other texts of the page a browser loaded last, in the order listing
// collection tries them: 1 the legacy serialisation, 2 the page as received.
// Nothing for any other `n`.
std::optional<text::Bytes> OtherBrowserText(PageBrowser& browser, int n);
// The number of the page as received among those texts: it asks the
// marketplace for the page again.
inline constexpr int kReceivedPageText = 2;

// The log message of a page on the security-check host.
inline constexpr char kSecurityCheckMessage[] = "  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！\r\n";
// The log event of a page on the security-check host, which reads as
// kSecurityCheckMessage.
ports::LogEvent SecurityCheckEvent();

}  // namespace varnel::listing
