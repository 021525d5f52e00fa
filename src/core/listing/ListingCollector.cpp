#include "core/listing/ListingCollector.h"

#include <algorithm>

#include "core/itemlist/ListFile.h"
#include "core/listing/LayoutFreeMatcher.h"
#include "core/listing/ListingMatcher.h"
#include "core/listing/RobotCheck.h"
#include "core/listing/TodayItemPage.h"
#include "core/net/TimedRequest.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {

namespace {

constexpr char kItemNotFound[] = "  地址输入不正确，未识别到宝贝！\r\n";
constexpr char kShopNotFound[] = "  店铺地址输入不正确，未识别到宝贝！\r\n";
constexpr char kListKeyMissing[] = "  分类地址输入不正确，未识别到宝贝！\r\n";
constexpr char kListPageEmpty[] = "  店铺地址输入不正确，未识别到宝贝！1\r\n";
constexpr char kNoItemsInCategory[] = "  该分类未识别到宝贝！\r\n";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Page discovery's markers: the item count and the page count in the two
// spellings the marketplace uses.
constexpr std::string_view kCountBefore = "offer-count\">", kCountAfter = "</em>条";
constexpr std::string_view kShopCountBefore = "erinfo_wplist\">", kShopCountAfter = "条</a>";
constexpr std::string_view kListCountBefore = "共搜索到<em>", kListCountAfter = "</span></em>个符合条件的产品";
constexpr std::string_view kPagesBefore = "<em class=page-count>", kPagesAfter = "</em>页";
constexpr std::string_view kAltPagesBefore = "<b class=ui-page-s-len>", kAltPagesAfter = "</b>";

bool HasBetween(const std::string& page, std::string_view before, std::string_view after) {
  return !text::Trim(text::TextBetween(page, before, after)).empty();
}

// How much page discovery and the pattern sets find in one text of a page:
// the item count, the page count and item rows count one each.
constexpr int kAllFindings = 3;

int Findings(const std::string& page, bool rows) {
  const bool count = HasBetween(page, kCountBefore, kCountAfter) ||
                     HasBetween(page, kShopCountBefore, kShopCountAfter) ||
                     HasBetween(page, kListCountBefore, kListCountAfter);
  const bool pages = HasBetween(page, kPagesBefore, kPagesAfter) || HasBetween(page, kAltPagesBefore, kAltPagesAfter);
  return int(count) + int(pages) + int(rows);
}

// Marks a collection as running for its lifetime and tells the view.
class CollectingScope {
 public:
  CollectingScope(bool& flag, ports::CollectView& view) : m_flag(flag), m_view(view) {
    m_flag = true;
    m_view.CollectingChanged(true);
  }
  ~CollectingScope() {
    m_flag = false;
    m_view.CollectingChanged(false);
  }
  CollectingScope(const CollectingScope&) = delete;
  CollectingScope& operator=(const CollectingScope&) = delete;

 private:
  bool& m_flag;
  ports::CollectView& m_view;
};

}  // namespace

ItemPageFetch TimedItemPageFetch(const settings::ServiceSettings& settings, net::CookieJar* cookieJar) {
  return [limit = settings.requestTimeLimit, cap = settings.maxPageBytes, cookieJar](const std::string& address) {
    net::TimedRequestArgs args;
    args.defaultTimeLimit = limit;
    if (cap > 0) args.maxBodyBytes = static_cast<std::size_t>(cap);
    args.cookieJar = cookieJar;
    return net::TimedRequest(address, args);
  };
}

ListingCollector::ListingCollector(ports::CollectView& view, ports::PageSource& pages,
                                   settings::ServiceSettings settings, ItemPageFetch fetchItemPage)
    : m_view(view), m_pages(pages), m_settings(std::move(settings)), m_fetchItemPage(std::move(fetchItemPage)) {
  if (!m_fetchItemPage) m_fetchItemPage = TimedItemPageFetch(m_settings, nullptr);
}

void ListingCollector::Log(const std::string& message, ports::LogKind kind) {
  m_view.AppendEvent(ports::WordsNow(message, kind));
}

ports::LogEvent ListingCollector::PageEvent(ports::LogKind kind, const std::string& thread, long long page) const {
  ports::LogEvent event = ports::EventNow(kind);
  event.worker = std::stoi(thread);
  event.row = page;
  event.total = m_state.pageCount;
  return event;
}

void ListingCollector::AddToList(const std::string& address, InputMode mode, InputModeSource liveMode) {
  if (text::Trim(address).empty()) return;
  if (m_collecting) {
    Log(std::string(kBusyMessage));
    return;
  }
  CollectingScope scope(m_collecting, m_view);
  m_liveMode = liveMode ? std::move(liveMode) : [mode] { return mode; };
  m_progress = {};
  m_lockLine.clear();
  m_failedPages.clear();
  m_unreached = false;
  m_lastTotal = 0;
  m_addedIds.clear();
  m_state.listKey.clear();
  m_state.listKind = 0;
  switch (mode) {
    case InputMode::Item:
      AddSingleItem(address);
      return;
    case InputMode::Shop:
      AddShop(address);
      break;
    case InputMode::List:
      AddList(address);
      break;
    case InputMode::None:
      return;
  }
  m_progress.locked = !m_lockLine.empty();
  m_progress.failedPages = m_failedPages.size();
  m_progress.unreached = m_unreached;
  Progress(ports::CollectProgress::Stage::Ended);
}

std::size_t ListingCollector::HandOver(const std::vector<ports::ItemRow>& found) {
  // A found row enters the list only in a form the list file holds: a page
  // can put "||" or line breaks into a title, which would read back as
  // another row. A row whose ID or address cannot be held stays out, with a
  // log line.
  std::vector<ports::ItemRow> rows;
  rows.reserve(found.size());
  std::size_t repeated = 0;
  for (ports::ItemRow row : found) {
    if (const std::string unfit = itemlist::FitRowForList(row); !unfit.empty()) {
      Log("  宝贝没有加入列表，" + unfit + "：" + row.name, ports::LogKind::Problem);
      continue;
    }
    // An offer is listed once: a shop that serves one page for every page
    // number, or an offer already in the list, adds nothing again.
    if (!row.offerId.empty() && (m_addedIds.count(row.offerId) || m_view.ListHolds(row.offerId))) {
      ++repeated;
      continue;
    }
    if (!row.offerId.empty()) m_addedIds.insert(row.offerId);
    rows.push_back(std::move(row));
  }
  if (repeated > 0) Log("  跳过了 " + std::to_string(repeated) + " 个已在列表中的宝贝\r\n");
  m_progress.rows += rows.size();
  return m_view.RowsFound(rows);
}

void ListingCollector::Progress(ports::CollectProgress::Stage stage) {
  m_progress.stage = stage;
  m_view.CollectProgressed(m_progress);
}

void ListingCollector::AddSingleItem(const std::string& address) {
  const std::string page = text::PageText(m_fetchItemPage(address));
  // The marketplace's own marker first; today's pages lack it.
  if (text::FindNoCase(page, "offer_id:\"") == std::string::npos) {
    AddTodayItem(page, address);
    return;
  }
  const std::string offerId = text::TextBetween(page, "offer_id:\"", "\",");
  if (text::Trim(offerId).empty()) {
    Log(kItemNotFound);
    return;
  }
  std::string name = text::TextBetween(page, "<title>", "</title>");
  if (name.empty()) name = text::TextBetween(page, "<title >", "</title>");
  if (text::Trim(name).empty()) {
    Log(kItemNotFound);
    return;
  }
  HandOver({ports::ItemRow{name, "", address, offerId}});
}

void ListingCollector::AddTodayItem(const std::string& page, const std::string& address) {
  const ports::ItemRow row = TodayItemRow(page, address);
  // An item page's content is its offer ID.
  if (IsRobotCheck(RobotCheckSign(page), !row.offerId.empty())) {
    Lock("1");
    return;
  }
  if (row.offerId.empty() || row.name.empty()) {
    Log(kItemNotFound);
    return;
  }
  HandOver({row});
}

void ListingCollector::Lock(const std::string& thread) {
  const ports::LogEvent event = PageEvent(ports::LogKind::Blocked, thread, 0);
  m_lockLine = ports::FormatLogEvent(event);
  m_view.AppendEvent(event);
}

void ListingCollector::AddShop(const std::string& address) {
  m_state.host = text::Trim(text::TextBetween(address, "http://", "/"));
  if (m_state.host.empty() || m_state.host == m_settings.marketDetailHost ||
      m_state.host == m_settings.tmallDetailHost) {
    Log(kShopNotFound);
    return;
  }
  Progress(ports::CollectProgress::Stage::FindingPages);
  const ListingPage first = LoadListingPageOrRetry("http://" + m_state.host + "/page/offerlist.htm");
  if (first.robotCheck) {
    Lock("1");
    return;
  }
  if (!first.problem.empty()) {
    m_unreached = true;
    Log("  店铺页面读取失败：" + first.problem, ports::LogKind::Problem);
    return;
  }
  const std::string& page = first.text;
  if (page.empty()) Log(kShopNotFound);
  DiscoverPages(page, kShopCountBefore, kShopCountAfter);
}

void ListingCollector::AddList(const std::string& address) {
  // Each test runs on the whole address; a later match overrides an earlier one.
  if (Contains(address, "scid=")) {
    m_state.listKind = 1;
    m_state.listKey = text::Trim(text::TextBetween(address, "&scid=", "&"));
  }
  if (Contains(address, "catId=")) {
    m_state.listKind = 2;
    m_state.listKey = text::Trim(text::TextBetween(address, "&catId=", "&"));
  }
  if (Contains(address, "category-")) {
    m_state.listKind = 2;
    m_state.listKey = text::Trim(text::TextBetween(address, "category-", "."));
  }
  if (Contains(address, "offerlist_") || Contains(address, "keywords=")) {
    m_state.listKind = 3;
    m_state.listKey = text::Trim(address);
  }
  if (m_state.listKey.empty()) {
    Log(kListKeyMissing);
    return;
  }
  Progress(ports::CollectProgress::Stage::FindingPages);
  const ListingPage first = LoadListingPageOrRetry(address);
  if (first.robotCheck) {
    Lock("1");
    return;
  }
  if (!first.problem.empty()) {
    m_unreached = true;
    Log("  分类页面读取失败：" + first.problem, ports::LogKind::Problem);
    return;
  }
  const std::string& page = first.text;
  if (page.empty()) Log(kListPageEmpty);
  m_state.host = text::Trim(text::TextBetween(address, "http://", "/"));
  DiscoverPages(page, kListCountBefore, kListCountAfter);
}

void ListingCollector::DiscoverPages(const std::string& page, std::string_view altBefore, std::string_view altAfter) {
  const std::string altCount = text::Trim(text::TextBetween(page, altBefore, altAfter));
  std::string count = text::Trim(text::TextBetween(page, kCountBefore, kCountAfter));
  if (count.empty()) count = altCount;
  Log("  共搜索到：" + count + " 个商品\r\n");

  std::string pages = text::TextBetween(page, kPagesBefore, kPagesAfter);
  if (pages.empty()) pages = text::TextBetween(page, kAltPagesBefore, kAltPagesAfter);
  if (text::NumberValue(pages) == 0) {
    if (altCount == "0") {
      Log(kNoItemsInCategory);
      return;
    }
    pages = "1";
  }
  // A page count that is no positive whole number ("-5", "0.5") says
  // nothing of the pages: page 1 is read.
  pages = text::Trim(pages);
  if (pages.find_first_not_of("0123456789") != std::string::npos ||
      pages.find_first_not_of('0') == std::string::npos) {
    Log("  页码数“" + pages + "”不是正整数，按 1 页读取\r\n");
    pages = "1";
  }
  // A page may claim any number of pages; the crawl reads at most
  // MaxListingPages of them and says so.
  const long long limit = m_settings.maxListingPages;
  const std::string_view digits = std::string_view(pages).substr(std::min(pages.find_first_not_of('0'), pages.size()));
  m_state.pageCount = digits.size() > 12 ? limit + 1 : text::IntegerValue(pages);
  if (m_state.pageCount > limit) {
    m_state.pageCount = limit;
    const std::string cut = std::to_string(limit);
    Log("  宝贝页码从第 1 页到第  " + cut + "  页下载，总页码数是 " + pages +
        " 页！（超过页数上限 MaxListingPages=" + cut + "，只读取前 " + cut + " 页）\r\n");
  } else {
    Log("  宝贝页码从第 1 页到第  " + pages + "  页下载，总页码数是 " + pages + " 页！\r\n");
  }
  m_state.currentPage = 0;
  m_progress.pages = m_state.pageCount;
  CrawlListing(1);
}

ListingCollector::ListingPage ListingCollector::LoadListingPageOrRetry(const std::string& address) {
  ListingPage page = LoadListingPage(address);
  if (!page.problem.empty()) page = LoadListingPage(address);
  return page;
}

ListingCollector::ListingPage ListingCollector::LoadListingPage(const std::string& address) {
  // The texts are tried in the order the page source offers them: the loaded
  // page first, then its other texts while page discovery or the pattern sets
  // still miss something. The earliest text that finds the most is used for
  // discovery and for every set alike, so one page never mixes two texts.
  std::vector<ListingPage> texts;
  size_t best = 0;
  int bestFindings = -1;
  for (int n = 0; bestFindings < kAllFindings; ++n) {
    // A text that may ask the marketplace again is not asked for when the
    // texts so far found everything by the layout-free reading.
    if (n > 0 && m_pages.OtherPageTextAsksAgain(n) && BestLayoutFreeFindings(texts) == kAllFindings) break;
    const std::optional<text::Bytes> bytes = n == 0 ? m_pages.LoadPage(address) : m_pages.OtherPageText(n);
    if (!bytes) break;
    if (n == 0) {
      // A page that could not be read has no other texts worth a look.
      ListingPage failed;
      failed.problem = m_pages.LastLoadProblem();
      if (!failed.problem.empty()) return failed;
    }
    ListingPage candidate;
    candidate.text = text::PageText(*bytes);
    candidate.match = ListingMatcher::Shared().Match(candidate.text, m_settings.taobaoItemHost);
    const int findings = Findings(candidate.text, candidate.match.matched);
    if (findings > bestFindings) {
      best = texts.size();
      bestFindings = findings;
    }
    texts.push_back(std::move(candidate));
  }
  const bool fourSetsMatched =
      std::any_of(texts.begin(), texts.end(), [](const ListingPage& t) { return t.match.matched; });
  if (!fourSetsMatched) {
    // None of the four sets matched any text, and so every text was tried.
    best = ReadWithoutLayout(texts, m_settings.marketDetailHost);
    texts[best].robotCheck = ShowsRobotCheck(texts, texts[best]);
  }
  return std::move(texts[best]);
}

int ListingCollector::BestLayoutFreeFindings(const std::vector<ListingPage>& texts) const {
  int best = 0;
  for (const ListingPage& t : texts)
    best = std::max(best, Findings(t.text, !MatchLayoutFree(t.text, m_settings.marketDetailHost).empty()));
  return best;
}

size_t ListingCollector::ReadWithoutLayout(std::vector<ListingPage>& texts, const std::string& marketDetailHost) {
  // The layout-free set runs on every text in the order they were tried, and
  // its rows take the place of the sets' in the count. The script-drawn page
  // that the browser shows holds both the offers' data and their cards (with
  // the prices); the page as received often holds only the data. Keeping the
  // earliest text that finds the most prefers the former, falls back on the
  // latter, and still uses one text whole.
  size_t best = 0;
  int bestFindings = -1;
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i].match.rows = MatchLayoutFree(texts[i].text, marketDetailHost);
    const int findings = Findings(texts[i].text, !texts[i].match.rows.empty());
    if (findings > bestFindings) {
      best = i;
      bestFindings = findings;
    }
  }
  return best;
}

bool ListingCollector::ShowsRobotCheck(const std::vector<ListingPage>& texts, const ListingPage& used) {
  // Any text may show the check (the browser's own text may be empty while
  // the page as received is the check). Its title or slider tell it; the
  // names of its scripts only when no text holds listing content.
  bool weak = false;
  for (const ListingPage& t : texts) {
    const RobotSign sign = RobotCheckSign(t.text);
    if (sign == RobotSign::Sure) return true;
    weak = weak || sign == RobotSign::Weak;
  }
  const bool content = Findings(used.text, !used.match.rows.empty()) > 0;
  return IsRobotCheck(weak ? RobotSign::Weak : RobotSign::None, content);
}

std::string ListingCollector::PageAddress(long long pageNumber) {
  const std::string n = std::to_string(pageNumber);
  const InputMode mode = m_liveMode ? m_liveMode() : InputMode::None;
  if (mode == InputMode::Shop) return "http://" + m_state.host + "/page/offerlist.htm?&pageNum=" + n;
  if (mode != InputMode::List) return {};
  switch (m_state.listKind) {
    case 1:
      return "http://" + m_state.host + "/search.htm?&search=y&scid=" + m_state.listKey +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    case 2:
      return "http://" + m_state.host + "/search.htm?&search=y&catId=" + m_state.listKey +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    case 3:
      return m_state.listKey + "?&pageNum=" + n;
    default:
      return {};
  }
}

void ListingCollector::CrawlListing(int threadNumber) {
  const std::string thread = std::to_string(threadNumber);
  while (m_state.currentPage < m_state.pageCount) {
    const long long n = ++m_state.currentPage;
    m_progress.page = n;
    m_progress.pages = m_state.pageCount;
    Progress(ports::CollectProgress::Stage::ReadingPage);
    // InputMode is read again for every page. A page with no address (the mode
    // changed to one without listing pages) is empty: it adds no rows.
    const std::string address = PageAddress(n);
    const ListingPage page = address.empty() ? ListingPage{} : LoadListingPageOrRetry(address);
    if (page.robotCheck) {
      // The marketplace blocks this visitor: the following pages would be the
      // check as well. The rows of earlier pages stay.
      m_state.currentPage = m_progress.page = n - 1;
      Lock(thread);
      return;
    }
    const PageMatch& match = page.match;
    m_pages.ProcessPendingEvents();
    m_view.AppendEvent(PageEvent(ports::LogKind::PageStarted, thread, n));

    if (!page.problem.empty()) {
      // Tried twice and still unreadable: the crawl goes on without it.
      m_failedPages.push_back(n);
      ports::LogEvent failed = PageEvent(ports::LogKind::PageFailed, thread, n);
      failed.detail = page.problem;
      m_view.AppendEvent(failed);
    } else {
      m_lastTotal = HandOver(match.rows);
      if (!match.rows.empty()) m_pages.ProcessPendingEvents();
      ports::LogEvent read = PageEvent(ports::LogKind::PageRead, thread, n);
      read.count = static_cast<long long>(m_lastTotal);
      m_view.AppendEvent(read);
    }
    if (m_state.currentPage == m_state.pageCount) {
      std::string failed;
      for (long long f : m_failedPages) failed += (failed.empty() ? "" : "、") + std::to_string(f);
      ports::LogEvent finished = PageEvent(ports::LogKind::CollectFinished, thread, n);
      finished.count = static_cast<long long>(m_lastTotal);
      finished.detail = failed;
      m_view.AppendEvent(finished);
    }
    m_pages.ProcessPendingEvents();
  }
}

}  // namespace varnel::listing
