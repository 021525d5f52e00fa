// The credential rotation of the offer request.

#include <gtest/gtest.h>

#include "CopyTestSupport.h"
#include "core/copy/OfferRequest.h"

namespace varnel::copy {
namespace {

using namespace testing;

// The pool holds three credentials, and offer F always fails. Item 7 therefore tries key1, key2,
// key3 and then key1 again, giving three retry lines and one give-up line, each carrying worker 2
// and item 7. Item G is then served by key1.
TEST(FetchOffer, RotatesThroughThePoolAndGivesUp) {
  RecordingCopyView view;
  SettingsSnapshot live;
  FakeMarket market;
  market.offers["G"] = {"good", "", {}, ""};
  market.failingOffers.insert("F");
  RunContext run(view, live, PoolOf(3), market.Services(), InputsOf({}, "/tmp"));
  WorkerContext worker(2);

  FetchOffer(run, worker, 7, "F");
  FetchOffer(run, worker, 8, "G");
  EXPECT_EQ(market.OfferRequests(), (std::vector<std::string>{"key1 F", "key2 F", "key3 F", "key1 F", "key1 G"}));
  EXPECT_EQ(view.LinesWith("正在重试").size(), 3u);
  EXPECT_EQ(view.LinesWith("正在重试")[0], "线程：2  第7个宝贝下载失败！正在重试！\r\n");
  ASSERT_EQ(view.LinesWith("####").size(), 1u);
  EXPECT_EQ(view.LinesWith("####")[0], "线程：2  第7个宝贝下载失败！####################\r\n");
  // A successful reply stays in the worker's document, ready for extraction.
  EXPECT_EQ(ExtractOffer(worker.document, settings::PackageType::TaobaoAssistant, "G").subject, "good");

  // A good item keeps the position: the next item moves on to credential 2.
  FetchOffer(run, worker, 9, "G");
  EXPECT_EQ(market.OfferRequests().back(), "key2 G");
}

// With a pool of one, the single retry reuses key1. It succeeds, so there is one retry line and no
// give-up line.
TEST(FetchOffer, RetryThatSucceedsIsNotAFailure) {
  RecordingCopyView view;
  SettingsSnapshot live;
  FakeMarket market;
  market.offers["X"] = {"recovered", "", {}, ""};
  market.failuresLeft["X"] = 1;
  RunContext run(view, live, PoolOf(1), market.Services(), InputsOf({}, "/tmp"));
  WorkerContext worker(1);

  FetchOffer(run, worker, 1, "X");
  EXPECT_EQ(market.OfferRequests(), (std::vector<std::string>{"key1 X", "key1 X"}));
  EXPECT_EQ(view.LinesWith("正在重试").size(), 1u);
  EXPECT_TRUE(view.LinesWith("####").empty());
  EXPECT_EQ(ExtractOffer(worker.document, settings::PackageType::TaobaoAssistant, "X").subject, "recovered");
}

// The fetch returns empty bytes. This ends the item after one call and writes nothing to the log.
TEST(FetchOffer, EmptyReplyIsNotRetried) {
  RecordingCopyView view;
  SettingsSnapshot live;
  CopyServices services;
  int calls = 0;
  services.fetchOffer = [&](const std::string&) {
    ++calls;
    return text::Bytes();
  };
  RunContext run(view, live, PoolOf(3), services, InputsOf({}, "/tmp"));
  WorkerContext worker(1);
  FetchOffer(run, worker, 1, "1");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(view.Log().empty());
}

}  // namespace
}  // namespace varnel::copy
