// The cost of the timed request: 1000 sequential TimedRequest GETs of a small
// body from an in-process market-sim, against the same GETs on one reused
// libcurl handle (connection kept alive), measured in one run. Prints the
// time ratio; the goal is at most 3.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "MarketSim.h"
#include "net/CookieJar.h"
#include "net/CurlHandle.h"
#include "net/TimedRequest.h"

namespace {

constexpr int kRequests = 1000;

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Seconds for kRequests GETs through TimedRequest; false when one failed.
bool TimeTimedRequests(const std::string& url, double& seconds) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    if (varnel::net::TimedRequest(url).empty()) return false;
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

// Seconds for kRequests GETs on one reused easy handle; with `freshConnection`
// the handle opens a new connection for each GET.
bool TimeReusedHandle(const std::string& url, bool freshConnection, double& seconds) {
  varnel::net::EasyHandle easy = varnel::net::MakeEasyHandle();
  if (!easy) return false;
  std::string body;
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy.get(), CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    body.clear();
    if (curl_easy_perform(easy.get()) != CURLE_OK || body.empty()) return false;
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

void BM_TimedRequestAgainstReusedHandle(benchmark::State& state) {
  marketsim::MarketSim sim(marketsim::SimOptions{});
  if (!sim.Start()) {
    state.SkipWithError("market-sim did not start");
    return;
  }
  std::string jarFile = "/tmp/varnel-bench-cookies-" + std::to_string(getpid()) + ".txt";
  varnel::net::CookieJar::Instance().SetFilePath(jarFile);
  std::string url = sim.BaseUrl() + "/echo";
  // The reference is the faster of the reused handle's two ways: a kept-alive
  // connection can stall on a server that leaves Nagle's algorithm on
  // (delayed ACKs, some 40 ms per answer), which says nothing about us.
  double timed = 0, keptAlive = 0, fresh = 0;
  for (auto _ : state) {
    if (!TimeReusedHandle(url, false, keptAlive) || !TimeReusedHandle(url, true, fresh) ||
        !TimeTimedRequests(url, timed)) {
      state.SkipWithError("a request failed");
      break;
    }
  }
  sim.Stop();
  std::remove(jarFile.c_str());
  double reused = std::min(keptAlive, fresh);
  if (reused <= 0) return;
  state.counters["timed_ms"] = timed * 1000;
  state.counters["reused_ms"] = reused * 1000;
  state.counters["ratio"] = timed / reused;
  std::printf(
      "%d GETs: TimedRequest %.1f ms; reused handle %.1f ms kept alive, %.1f ms fresh connections;"
      " ratio %.2f (goal <= 3)\n",
      kRequests, timed * 1000, keptAlive * 1000, fresh * 1000, timed / reused);
}
BENCHMARK(BM_TimedRequestAgainstReusedHandle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
