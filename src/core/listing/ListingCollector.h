#pragma once
// Listing collection behind "添加到列表": classifies the address by InputMode,
// adds a single item, or finds the listing pages of a shop or category list
// and crawls them. The rows found, the log and the progress go out through
// the caller's CollectView.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/listing/CrawlState.h"
#include "core/listing/InputMode.h"
#include "core/listing/ListingMatcher.h"
#include "core/ports/CollectProgress.h"
#include "core/ports/CollectView.h"
#include "core/ports/PageSource.h"
#include "core/settings/ServiceSettings.h"
#include "core/text/Gbk.h"

namespace varnel::net {
class CookieJar;
}

namespace varnel::listing {

// Fetches a single item's page (a plain timed HTTP GET by default).
using ItemPageFetch = std::function<text::Bytes(const std::string& address)>;

// A single item's page as a timed GET of the address alone, within
// RequestTimeLimit and MaxPageBytes, with the user's cookie store when one is
// given (the sign-in goes with it).
ItemPageFetch TimedItemPageFetch(const settings::ServiceSettings& settings, net::CookieJar* cookieJar);

class ListingCollector {
 public:
  // `settings` are the service values of the collection; `fetchItemPage`
  // empty: TimedItemPageFetch without a cookie store.
  ListingCollector(ports::CollectView& view, ports::PageSource& pages, settings::ServiceSettings settings,
                   ItemPageFetch fetchItemPage = {});

  // The command of "添加到列表" on `address` as typed, in the input mode chosen
  // at the press. A crawl asks `liveMode` for the mode again before every
  // listing page (without it the mode stays `mode`); the collector keeps it
  // for CrawlListing. While a collection runs (the window stays responsive
  // while pages load), a further press is ignored with a log line.
  void AddToList(const std::string& address, InputMode mode, InputModeSource liveMode = {});

  // Reads pages currentPage+1 .. pageCount of the crawl that AddToList set up.
  void CrawlListing(int threadNumber);

  // The lock line that ended the last collection when the marketplace served
  // its robot check in place of a page (as logged, timestamp included); empty
  // when it did not.
  const std::string& LockLine() const { return m_lockLine; }
  // The listing pages of the last collection that could not be read, even
  // when tried again (in order); and whether its first page could not be
  // reached at all.
  const std::vector<long long>& FailedPages() const { return m_failedPages; }
  bool Unreached() const { return m_unreached; }

  CrawlState& State() { return m_state; }
  const CrawlState& State() const { return m_state; }
  bool Collecting() const { return m_collecting; }

 private:
  // One listing page as discovery and the pattern sets read it.
  struct ListingPage {
    std::string text;
    PageMatch match;          // the four sets' rows, or the layout-free set's when none of them matched
    bool robotCheck = false;  // the marketplace served its robot check
    std::string problem;      // why it could not be read; empty when it was
  };
  ListingPage LoadListingPage(const std::string& address);
  // LoadListingPage, tried once more when the page could not be read.
  ListingPage LoadListingPageOrRetry(const std::string& address);
  // The layout-free set on each text of a page that no layout matched; the
  // index of the text to use.
  // The most that one of `texts` finds with the layout-free reading.
  int BestLayoutFreeFindings(const std::vector<ListingPage>& texts) const;
  static size_t ReadWithoutLayout(std::vector<ListingPage>& texts, const std::string& marketDetailHost);
  // Whether the texts of a page that no layout matched are the robot check;
  // `used` is the text chosen for the page.
  static bool ShowsRobotCheck(const std::vector<ListingPage>& texts, const ListingPage& used);
  void AddSingleItem(const std::string& address);
  void AddTodayItem(const std::string& page, const std::string& address);
  // Hands the rows that the list file can hold to the view, with a log line
  // for each one it cannot; the number of rows the caller's list holds now.
  std::size_t HandOver(const std::vector<ports::ItemRow>& rows);
  void Progress(ports::CollectProgress::Stage stage);
  // Logs the lock line and keeps it as LockLine.
  void Lock(const std::string& thread);
  void AddShop(const std::string& address);
  void AddList(const std::string& address);
  void DiscoverPages(const std::string& page, std::string_view altBefore, std::string_view altAfter);
  std::string PageAddress(long long pageNumber);
  // A line of its own words (after its time; with or without its "\r\n").
  void Log(const std::string& message, ports::LogKind kind = ports::LogKind::Note);
  // An event of listing page `page` read by collection thread `thread`.
  ports::LogEvent PageEvent(ports::LogKind kind, const std::string& thread, long long page) const;

  ports::CollectView& m_view;
  ports::PageSource& m_pages;
  const settings::ServiceSettings m_settings;
  ItemPageFetch m_fetchItemPage;
  InputModeSource m_liveMode;
  CrawlState m_state;
  // The progress of the running collection of a shop or a list.
  ports::CollectProgress m_progress;
  bool m_collecting = false;
  std::string m_lockLine;
  std::vector<long long> m_failedPages;
  bool m_unreached = false;
  std::size_t m_lastTotal = 0;  // the list's row count after the last page read
  // The offer IDs this collection handed over: each is added once.
  std::set<std::string> m_addedIds;
};

// Log message of a press while a collection runs.
inline constexpr std::string_view kBusyMessage = "  正在采集宝贝，请等本次采集完成后再添加！\r\n";

}  // namespace varnel::listing
