#include "net/TimedRequest.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/HttpRequest.h"

namespace varnel::net {
namespace {

using Clock = RequestChannel::Clock;

// How often the window's events are processed while a pumping call waits.
constexpr std::chrono::milliseconds kPumpSlice(30);

RequestSpec SpecFrom(const std::string& url, const TimedRequestArgs& args) {
  RequestSpec spec;
  spec.url = url;
  spec.method = args.method.value_or("");
  spec.postData = args.postData.value_or("");
  spec.cookies = args.cookies.value_or("");
  spec.wantCookies = args.responseCookies != nullptr;
  spec.proxy = args.proxy.value_or("");
  spec.headers = args.headers.value_or("");
  spec.userName = args.userName.value_or("");
  spec.password = args.password.value_or("");
  spec.wantHeaders = args.responseHeaders != nullptr;
  spec.storeCookies = args.storeCookies.value_or(false);
  return spec;
}

// Waits while processing the caller's window events in short slices. The
// pump cannot tell whether window input arrived, so the limit bounds the
// whole wait: restarting it at every slice would let a silent server hold
// the caller forever.
bool WaitPumping(RequestChannel& channel, ports::EventPump& pump, Clock::time_point deadline) {
  while (true) {
    Clock::time_point sliceEnd = std::min(deadline, Clock::now() + kPumpSlice);
    if (channel.WaitEnded(sliceEnd)) return true;
    if (Clock::now() >= deadline) return false;
    pump.ProcessPendingEvents();
  }
}

}  // namespace

int EffectiveTimeLimit(const std::optional<int>& timeLimit, int defaultLimit) {
  if (timeLimit && *timeLimit > 0) return *timeLimit;
  return defaultLimit > 0 ? defaultLimit : kDefaultTimeLimit;
}

text::Bytes TimedRequest(const std::string& url, const TimedRequestArgs& args) {
  RequestSpec spec = SpecFrom(url, args);
  Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(EffectiveTimeLimit(args.timeLimit, args.defaultTimeLimit));

  RequestChannel channel;
  std::thread worker;
  try {
    worker = std::thread([&channel, spec = std::move(spec)] {
      try {
        HttpRequest(spec, channel);
      } catch (...) {
        // Nothing leaves the worker; an exchange that threw published no end.
      }
      channel.MarkEnded();
    });
  } catch (...) {
    return text::Bytes();  // no thread could be started
  }

  bool ended = args.pumpMessages.value_or(false) && args.pump ? WaitPumping(channel, *args.pump, deadline)
                                                              : channel.WaitEnded(deadline);
  if (!ended) channel.Cancel();
  worker.join();

  std::optional<RequestStatus> status = channel.Last();
  if (!ended || !status || !status->done) return text::Bytes();
  if (args.responseHeaders) *args.responseHeaders = std::move(status->responseHeaders);
  if (args.responseCookies) *args.responseCookies = std::move(status->responseCookies);
  if (args.finalUrl) *args.finalUrl = std::move(status->finalUrl);
  return std::move(status->body);
}

}  // namespace varnel::net
