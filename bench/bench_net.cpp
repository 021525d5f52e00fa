// The cost of the timed request: sequential TimedRequest GETs of a small body
// from an in-process market-sim, on the calling thread's kept connection,
// against the same GETs on one kept-alive libcurl handle, measured in one run
// in alternating rounds. Prints the ratio of the median rounds; the goal is
// at most 2. GETs on fresh connections are shown beside them for scale.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "market-sim/MarketSim.h"
#include "core/net/CookieJar.h"
#include "core/net/CurlHandle.h"
#include "core/net/TimedRequest.h"

namespace {

constexpr int kRounds = 7;
constexpr int kPerRound = 200;

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

using Get = std::function<bool()>;

// Milliseconds for `count` GETs; negative when one failed.
double TimeGets(const Get& get, int count) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!get()) return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// GETs on one easy handle that is reused; with `freshConnection` it opens a
// new connection for each.
class ReusedHandle {
 public:
  ReusedHandle(const std::string& url, bool freshConnection) : m_easy(varnel::net::MakeEasyHandle()) {
    if (!m_easy) return;
    curl_easy_setopt(m_easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(m_easy.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(m_easy.get(), CURLOPT_WRITEDATA, &m_body);
    curl_easy_setopt(m_easy.get(), CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    curl_easy_setopt(m_easy.get(), CURLOPT_FORBID_REUSE, freshConnection ? 1L : 0L);
  }
  bool Get() {
    m_body.clear();
    return m_easy && curl_easy_perform(m_easy.get()) == CURLE_OK && !m_body.empty();
  }

 private:
  varnel::net::EasyHandle m_easy;
  std::string m_body;
};

// GETs on one new handle, reused from call to call.
std::function<Get()> HandleGets(const std::string& url, bool freshConnection) {
  return [url, freshConnection] {
    auto handle = std::make_shared<ReusedHandle>(url, freshConnection);
    return Get([handle] { return handle->Get(); });
  };
}

// Milliseconds for kPerRound GETs after a few to warm up, made and run on a
// thread of its own: each round gets new connections (and new threads of the
// server), so that one connection's luck with a busy scheduler does not
// decide the figure.
double TimeOnNewThread(const std::function<Get()>& makeGets) {
  double ms = -1;
  std::thread([&] {
    Get get = makeGets();
    if (TimeGets(get, 20) >= 0) ms = TimeGets(get, kPerRound);
  }).join();
  return ms;
}

void BM_TimedRequestAgainstKeptAliveHandle(benchmark::State& state) {
  marketsim::MarketSim sim(marketsim::SimOptions{});
  if (!sim.Start()) {
    state.SkipWithError("market-sim did not start");
    return;
  }
  std::string jarFile = "/tmp/varnel-bench-cookies-" + std::to_string(getpid()) + ".txt";
  // The program's requests go with the user's cookie store: so do these.
  varnel::net::CookieJar jar(jarFile);
  std::string url = sim.BaseUrl() + "/echo";
  varnel::net::TimedRequestArgs withJar;
  withJar.cookieJar = &jar;

  // TimedRequest keeps the calling thread's connection by itself.
  std::function<Get()> timedGets = [url, withJar] {
    return Get([url, withJar] { return !varnel::net::TimedRequest(url, withJar).empty(); });
  };
  std::vector<double> timedMs, keptMs, freshMs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Alternate which goes first, so that neither always follows the other.
      double timed = 0, kept = 0, fresh = 0;
      if (round % 2 == 0) {
        timed = TimeOnNewThread(timedGets);
        kept = TimeOnNewThread(HandleGets(url, false));
      } else {
        kept = TimeOnNewThread(HandleGets(url, false));
        timed = TimeOnNewThread(timedGets);
      }
      fresh = TimeOnNewThread(HandleGets(url, true));
      if (timed < 0 || kept < 0 || fresh < 0) {
        state.SkipWithError("a request failed");
        break;
      }
      timedMs.push_back(timed);
      keptMs.push_back(kept);
      freshMs.push_back(fresh);
    }
  }
  sim.Stop();
  std::remove(jarFile.c_str());
  if (timedMs.size() < static_cast<size_t>(kRounds)) return;
  const double timedMedian = Median(timedMs), keptMedian = Median(keptMs), freshMedian = Median(freshMs);
  state.counters["timed_ms"] = timedMedian;
  state.counters["kept_ms"] = keptMedian;
  state.counters["ratio"] = timedMedian / keptMedian;
  std::printf(
      "%d GETs per round, median of %d rounds: TimedRequest %.1f ms; one kept-alive handle %.1f ms;"
      " fresh connections %.1f ms; ratio %.2f (goal <= 2)\n",
      kPerRound, kRounds, timedMedian, keptMedian, freshMedian, timedMedian / keptMedian);
}
BENCHMARK(BM_TimedRequestAgainstKeptAliveHandle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
