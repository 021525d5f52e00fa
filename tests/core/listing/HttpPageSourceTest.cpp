/*
 * Tests HttpPageSource against a fresh market simulator. LoadPage fetches an address using the
 * test's own cookie jar and logs the security-check message when a redirect lands on the
 * configured security-check host. LocationName then gives the page title or, if there is none, the
 * address.
 */
#include "core/listing/HttpPageSource.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "ListingFakes.h"
#include "core/listing/BrowserFetch.h"
#include "market-sim/MarketSim.h"
#include "SimSuite.h"
#include "core/net/CookieJar.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {
namespace {

using namespace testing;

class HttpPages : public support::FreshSim {
 protected:
  static settings::ServiceSettings Settings() {
    settings::ServiceSettings s;
    // Sets the security-check mark to the simulator's host, so that its /seccheck redirect counts
    // as a security check.
    s.securityCheckHost = "sec.localhost";
    s.requestTimeLimit = 20;
    return s;
  }

  RecordingLog log;
  net::CookieJar jar;  // the test's own, kept in memory
  // Declared after log and jar, because members start in declaration order and pages keeps using
  // both.
  HttpPageSource pages{log, Settings(), &jar};
};

TEST_F(HttpPages, SecurityCheckAfterRedirectIsLoggedAndItsPageReturned) {
  text::Bytes page = pages.LoadPage(sim->BaseUrl() + "/seccheck");
  EXPECT_NE(text::PageText(page).find("安全验证"), std::string::npos);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{kSecurityCheckMessage});
}

TEST_F(HttpPages, LocationIsTheTitleOrTheAddress) {
  text::Bytes page = pages.LoadPage(sim->BaseUrl() + "/offer/520100002.html");
  EXPECT_NE(text::PageText(page).find("offer_id:\"520100002\""), std::string::npos);
  EXPECT_EQ(pages.LocationName(), "纯棉短袖T恤 男女同款");
  pages.LoadPage(sim->BaseUrl() + "/fault/status?code=200");
  // A page without a title gives the requested address.
  EXPECT_EQ(pages.LocationName(), sim->BaseUrl() + "/fault/status?code=200");
  EXPECT_TRUE(log.lines.empty());
  // A failed fetch is an empty page.
  EXPECT_TRUE(pages.LoadPage(sim->BaseUrl() + "/fault/loop").empty());
}

}  // namespace
}  // namespace varnel::listing
