#include "listing/BrowserFetch.h"

#include <gtest/gtest.h>

#include "ListingFakes.h"
#include "text/TextRoutines.h"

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
  int pauses = 0;
  void EventPause(int milliseconds) override {
    EXPECT_EQ(milliseconds, 200);
    ++pauses;
  }
};

TEST(BrowserFetch, WaitsAtLeastThreeAndAtMostSixteenCycles) {
  struct Case {
    int readyAfterChecks, pauses;
  };
  for (Case c : {Case{0, 15}, Case{3, 20}, Case{-1, 80}}) {
    FakeBrowser browser;
    browser.readyAfterChecks = c.readyAfterChecks;
    PauseCounter events;
    RecordingLog log;
    text::Bytes bytes = BrowserFetch(browser, events, log, "http://s.com/p", "sec.taobao.com");
    EXPECT_EQ(browser.navigated, "http://s.com/p");
    EXPECT_EQ(events.pauses, c.pauses) << c.readyAfterChecks;
    EXPECT_EQ(text::PageText(bytes), browser.markup);
    EXPECT_TRUE(log.lines.empty());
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
