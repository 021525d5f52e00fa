#include "core/listing/BrowserFetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ListingFakes.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {
namespace {

using namespace testing;

// A browser whose page finishes loading after a number of readiness checks.
struct FakeBrowser : PageBrowser {
  int readyAfterChecks = 0;  // never ready when negative
  int checks = 0;
  std::string location;
  std::string markup = "<HTML><BODY>页</BODY></HTML>";
  std::string navigated;

  void Navigate(const std::string& address) override { navigated = address; }
  bool LoadFinished() override { return readyAfterChecks >= 0 && ++checks > readyAfterChecks; }
  std::string LocationName() override { return location; }
  std::string DocumentMarkup() override { return markup; }
};

struct PauseCounter : FakePages {
  int waitedMs = 0;
  std::function<void()> onPause;
  void EventPause(int milliseconds) override {
    waitedMs += milliseconds;
    if (onPause) onPause();
  }
};

// A browser that can tell whether its content still changes.
struct MarkingBrowser : FakeBrowser {
  int changesLeft = 0;  // pauses during which scripts still change the content
  int mark = 0;
  std::string ContentMark() override { return std::to_string(mark); }
};

TEST(BrowserFetch, WaitsAtLeastThreeAndAtMostSixteenCycles) {
  struct Case {
    int readyAfterChecks, waitedMs;
  };
  for (Case c : {Case{0, 3000}, Case{3, 4000}, Case{-1, 16000}}) {
    FakeBrowser browser;
    browser.readyAfterChecks = c.readyAfterChecks;
    PauseCounter events;
    RecordingLog log;
    text::Bytes bytes = BrowserFetch(browser, events, log, "http://s.com/p", "sec.taobao.com");
    EXPECT_EQ(browser.navigated, "http://s.com/p");
    EXPECT_EQ(events.waitedMs, c.waitedMs) << c.readyAfterChecks;
    EXPECT_EQ(text::PageText(bytes), browser.markup);
    EXPECT_TRUE(log.lines.empty());
  }
}

// A page is taken once it has loaded and its content stayed the same for the
// quiet time, not after a fixed wait; a page that never stops changing (a
// carousel) is taken when the old wait would have taken it.
TEST(BrowserFetch, TakesThePageOnceItsContentIsQuiet) {
  struct Case {
    int changingPauses;  // pauses in which the scripts change the content
    int waitedMs;
  };
  for (Case c : {Case{0, 310}, Case{10, 760}, Case{1000, 3000}}) {
    MarkingBrowser browser;
    PauseCounter events;
    events.onPause = [&] {
      if (browser.changesLeft-- > 0) ++browser.mark;
    };
    browser.changesLeft = c.changingPauses;
    RecordingLog log;
    BrowserFetch(browser, events, log, "http://s.com/p", "sec.taobao.com");
    EXPECT_EQ(events.waitedMs, c.waitedMs) << c.changingPauses;
  }
  // Still loading: the quiet content counts only after the load.
  MarkingBrowser loading;
  loading.readyAfterChecks = 30;
  PauseCounter events;
  RecordingLog log;
  BrowserFetch(loading, events, log, "http://s.com/p", "sec.taobao.com");
  // The pauses are counted, not timed: the quiet time (300 ms) comes on top
  // of the 1400 ms it took to load.
  EXPECT_EQ(events.waitedMs, 1400 + 300);
}

// A browser that tells how long its content has been quiet, on a clock that
// the pauses move.
struct TellingBrowser : FakeBrowser {
  int nowMs = 0;
  int loadEndsAtMs = 0;
  int lastChangeMs = 0;
  int changesEveryMs = 0;  // scripts that keep drawing; 0: none after the load
  int changesUntilMs = 0;
  bool runsScripts = true;
  bool LoadFinished() override { return nowMs >= loadEndsAtMs; }
  int QuietMs() override {
    if (!LoadFinished()) return 0;
    if (!runsScripts) return kNeverChanges;
    return nowMs - std::max(lastChangeMs, loadEndsAtMs);
  }
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      ++nowMs;
      if (changesEveryMs && nowMs <= changesUntilMs && nowMs % changesEveryMs == 0) lastChangeMs = nowMs;
    }
  }
};

// The told quiet time is waited for, not watched in steps: a page without
// scripts is taken as soon as it has loaded, one with scripts the quiet time
// after its last change, and one that never stops changing when the old wait
// would have taken it.
TEST(BrowserFetch, WaitsOnlyForTheQuietTimeTheBrowserTells) {
  struct Case {
    const char* name;
    int loadEndsAtMs, changesEveryMs, changesUntilMs;
    bool runsScripts;
    int waitedMs;
  };
  for (Case c : {Case{"no scripts", 25, 0, 0, false, 30}, Case{"scripts, no change", 25, 0, 0, true, 325},
                 Case{"drawn until 500 ms", 25, 100, 500, true, 800},
                 Case{"a carousel", 25, 40, 1 << 30, true, 3000},
                 Case{"still loading", 20000, 0, 0, false, 16000}}) {
    TellingBrowser browser;
    browser.loadEndsAtMs = c.loadEndsAtMs;
    browser.changesEveryMs = c.changesEveryMs;
    browser.changesUntilMs = c.changesUntilMs;
    browser.runsScripts = c.runsScripts;
    PauseCounter events;
    events.onPause = [&] { browser.Advance(events.waitedMs - browser.nowMs); };
    RecordingLog log;
    BrowserFetch(browser, events, log, "http://s.com/p", "sec.taobao.com");
    EXPECT_EQ(events.waitedMs, c.waitedMs) << c.name;
  }
}

TEST(BrowserFetch, SecurityCheckLineOncePerCycle) {
  FakeBrowser browser;
  browser.location = "http://sec.example.com/query.htm?x";
  PauseCounter events;
  RecordingLog log;
  BrowserFetch(browser, events, log, "http://s.com/p", "sec.example.com");
  EXPECT_EQ(log.Messages(), std::vector<std::string>(3, kSecurityCheckMessage));

  // The mark is case-sensitive and needs the http:// in front.
  for (const char* other : {"http://SEC.example.com/", "https://sec.example.com/"}) {
    browser.location = other;
    browser.checks = 0;
    log.lines.clear();
    BrowserFetch(browser, events, log, "http://s.com/p", "sec.example.com");
    EXPECT_TRUE(log.lines.empty()) << other;
  }
}

}  // namespace
}  // namespace varnel::listing
