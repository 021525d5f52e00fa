// The run's default fetchers: the service settings' time limit and body caps
// reach the offer request and the picture download.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "SimSuite.h"
#include "core/copy/CopyWorker.h"

namespace varnel::copy {
namespace {

using CopyServicesTest = support::SimSuite;

TEST_F(CopyServicesTest, CapsOfTheSettingsReachBothFetchers) {
  settings::ServiceSettings capped;
  capped.maxOfferBytes = 1 << 20;
  capped.maxPictureBytes = 2 << 20;
  CopyServices services = DefaultCopyServices(capped);
  EXPECT_EQ(services.fetchOffer(Url("/fault/big?mb=1")).size(), 1u << 20);
  EXPECT_TRUE(services.fetchOffer(Url("/fault/big?mb=2")).empty());
  EXPECT_TRUE(services.fetchOffer(Url("/fault/big?mb=2&chunked=1")).empty());
  EXPECT_EQ(services.readPicture(Url("/fault/big?mb=2")).size(), 2u << 20);
  EXPECT_TRUE(services.readPicture(Url("/fault/big?mb=3&chunked=1")).empty());

  // The defaults let an ordinary reply through.
  CopyServices byDefault = DefaultCopyServices(settings::ServiceSettings{});
  EXPECT_EQ(byDefault.fetchOffer(Url("/fault/big?mb=2")).size(), 2u << 20);
}

TEST_F(CopyServicesTest, RequestTimeLimitBoundsWholeTransfers) {
  settings::ServiceSettings service;
  service.requestTimeLimit = 3;
  CopyServices services = DefaultCopyServices(service);
  // A byte a second for 8 s, which the built-in limit lets through whole:
  // both give up at the settings' limit with nothing.
  const std::string drip = Url("/fault/drip?len=8&ms=1000");
  auto offer = std::async(std::launch::async, [&] { return services.fetchOffer(drip); });
  auto picture = std::async(std::launch::async, [&] { return services.readPicture(drip); });
  EXPECT_TRUE(offer.get().empty());
  EXPECT_TRUE(picture.get().empty());

  // The same answer under the built-in limit arrives whole.
  EXPECT_EQ(DefaultCopyServices(settings::ServiceSettings{}).fetchOffer(drip).size(), 8u);
}

}  // namespace
}  // namespace varnel::copy
