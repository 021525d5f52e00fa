#include "core/net/PictureBatch.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>

#include "core/net/CurlHandle.h"
#include "core/net/HttpReadFile.h"
#include "core/net/HttpRequest.h"
#include "core/net/PictureTransfer.h"
#include "core/text/StreamedFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::net {
namespace {

using picture::IsSuccess;
using picture::kStageBytes;
using picture::Sink;
using picture::Transfer;

// How often a running batch asks its caller whether to stop.
constexpr int kCancelPollMs = 100;
constexpr int kMaxConnections = 64;

}  // namespace

struct PictureBatch::State {
  MultiHandle multi;
  std::vector<EasyHandle> handles;  // one per connection, reused from transfer to transfer
  std::vector<std::string> stages;  // the body bytes not yet written, one per connection
  std::vector<size_t> freeSlots;
  int connections = 1;

  // The sockets libcurl asks to be watched, and when it next wants to be
  // called without one being ready (its timer). The batch waits on them
  // itself and hands libcurl only the sockets that are ready, so that no
  // transfer's socket is looked at while nothing came for it.
  std::vector<pollfd> sockets;
  bool timerSet = false;
  std::chrono::steady_clock::time_point timerAt;

  // Everything of one Fetch call.
  std::vector<Transfer> transfers;
  std::vector<PictureResult>* results = nullptr;

  // The transfers of `jobs`: one per address, each with its files.
  void Plan(const std::vector<PictureJob>& jobs);
  bool Start(Transfer& transfer, const PictureLimits& limits);
  void Complete(Transfer& transfer, CURLcode code);
  void Finish(Transfer& transfer, FetchStatus status);
  void Release(Transfer& transfer);
  void WriteEmpty(Sink& sink, PictureResult& model);
  // Gives the body its file under its final name; `whole` is the whole body
  // when it never left the stage, empty when it went to the file in pieces.
  static void SaveBody(Sink& sink, std::string_view whole, PictureResult& outcome);
  // Waits for a socket or the timer, at most `limitMs`, and lets libcurl act
  // on what is due.
  void WaitAndAct(int limitMs);
  void Act(curl_socket_t socket, int events);

  // libcurl's calls: a socket to watch (or no longer), the timer's next end.
  static int OnSocket(CURL*, curl_socket_t socket, int what, void* target, void*);
  static int OnTimer(CURLM*, long timeoutMs, void* target);
};

int PictureBatch::State::OnSocket(CURL*, curl_socket_t socket, int what, void* target, void*) {
  auto& sockets = static_cast<State*>(target)->sockets;
  auto found = std::find_if(sockets.begin(), sockets.end(), [socket](const pollfd& p) { return p.fd == socket; });
  if (what == CURL_POLL_REMOVE) {
    if (found != sockets.end()) sockets.erase(found);
    return 0;
  }
  short events = 0;
  if (what & CURL_POLL_IN) events |= POLLIN;
  if (what & CURL_POLL_OUT) events |= POLLOUT;
  if (found == sockets.end())
    sockets.push_back(pollfd{socket, events, 0});
  else
    found->events = events;
  return 0;
}

int PictureBatch::State::OnTimer(CURLM*, long timeoutMs, void* target) {
  auto& state = *static_cast<State*>(target);
  state.timerSet = timeoutMs >= 0;
  if (state.timerSet) state.timerAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return 0;
}

namespace {

// The options every picture transfer shares, set once per easy handle.
void SetCommonOptions(CURL* handle) {
  SetDownloadRules(handle);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, picture::OnBody);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, picture::OnHeader);
}

}  // namespace

PictureBatch::PictureBatch(int connections) : m_state(std::make_unique<State>()) {
  m_state->connections = std::clamp(connections, 1, kMaxConnections);
  if (EnsureCurlReady()) m_state->multi.reset(curl_multi_init());
  if (m_state->multi) {
    CURLM* multi = m_state->multi.get();
    // Room in the connection cache for several picture servers at once.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * m_state->connections));
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, State::OnSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, m_state.get());
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, State::OnTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, m_state.get());
  }
  m_state->handles.resize(static_cast<size_t>(m_state->connections));
  m_state->stages.resize(static_cast<size_t>(m_state->connections));
  for (size_t slot = m_state->handles.size(); slot > 0; --slot) m_state->freeSlots.push_back(slot - 1);
}

PictureBatch::~PictureBatch() {
  // Easy handles leave the multi handle before either is cleaned up; Fetch
  // removes them on every path, so here they only go.
  m_state->handles.clear();
  m_state->multi.reset();
}

bool PictureBatch::State::Start(Transfer& transfer, const PictureLimits& limits) {
  if (!multi || freeSlots.empty()) return false;
  const size_t slot = freeSlots.back();
  EasyHandle& easy = handles[slot];
  if (!easy) {
    easy = MakeEasyHandle();
    if (!easy) return false;
    SetCommonOptions(easy.get());
  }
  CURL* handle = easy.get();
  const std::string target = EncodeAddressBytes(transfer.address);
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  // The whole transfer, not only its idle spans, is bounded: a server that
  // drips a byte a second holds a worker no longer than the limit.
  const long limitMs = 1000L * (limits.timeLimit > 0 ? limits.timeLimit : kDefaultTimeLimit);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limitMs);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limitMs);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
  transfer.maxBytes = limits.maxBytes > 0 ? limits.maxBytes : kDefaultMaxPictureBytes;
  if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return false;
  freeSlots.pop_back();
  std::string& stage = stages[slot];
  if (stage.capacity() < kStageBytes) stage.reserve(kStageBytes);
  stage.clear();
  transfer.stage = &stage;
  transfer.handle = handle;
  transfer.slot = slot;
  return true;
}

void PictureBatch::State::Release(Transfer& transfer) {
  if (!transfer.handle) return;
  curl_multi_remove_handle(multi.get(), transfer.handle);
  transfer.handle = nullptr;
  freeSlots.push_back(transfer.slot);
}

void PictureBatch::State::Complete(Transfer& transfer, CURLcode code) {
  FetchStatus status = FetchStatus::Failed;
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    status = FetchStatus::TooLarge;
  else if (transfer.unsaved)
    status = FetchStatus::Done;  // the picture came; its files report why it was not saved
  else if (transfer.badStatus)
    status = FetchStatus::Failed;
  else if (code == CURLE_OPERATION_TIMEDOUT)
    status = FetchStatus::TimedOut;
  else if (code == CURLE_OK) {
    long response = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &response);
    status = IsSuccess(response) ? FetchStatus::Done : FetchStatus::Failed;
  }
  Release(transfer);
  Finish(transfer, status);
}

void PictureBatch::State::WriteEmpty(Sink& sink, PictureResult& model) {
  model.extension = text::SniffImageType(std::string_view());
  std::string reason;
  if (!sink.file.Open(sink.folder, &reason)) {
    model.writeFailed = true;
    model.error = reason;
    return;
  }
  const std::string name = sink.FinalName(model.extension);
  if (text::WriteResult written = sink.file.Commit(name); !written) {
    model.writeFailed = true;
    model.error = written.error;
    return;
  }
  model.path = sink.folder + "/" + name;
}

void PictureBatch::State::Finish(Transfer& transfer, FetchStatus status) {
  transfer.finished = true;
  const bool gotBody = status == FetchStatus::Done && transfer.received > 0;
  // A body that came whole into the stage (most pictures) is written to each
  // file in one piece under its name; the last bytes of a larger one go to
  // its files; those of one that did not come are dropped with them.
  const bool whole = gotBody && transfer.stage && transfer.stage->size() == transfer.received;
  if (gotBody && !whole)
    transfer.FlushStage();
  else if (!gotBody && transfer.stage)
    transfer.stage->clear();
  for (Sink& sink : transfer.sinks) {
    PictureResult outcome;
    outcome.status = status;
    if (status == FetchStatus::Done) {
      outcome.bytes = transfer.received;
      outcome.extension = text::SniffImageType(transfer.head);
    }
    if (gotBody) {
      SaveBody(sink, whole ? std::string_view(*transfer.stage) : std::string_view(), outcome);
    } else {
      sink.file.Discard();
      if (sink.keepEmpty && status != FetchStatus::Cancelled) WriteEmpty(sink, outcome);
    }
    sink.file.Discard();
    for (size_t job : sink.jobs) (*results)[job] = outcome;
  }
  if (whole) transfer.stage->clear();
  transfer.stage = nullptr;
}

void PictureBatch::State::SaveBody(Sink& sink, std::string_view whole, PictureResult& outcome) {
  const std::string name = sink.FinalName(outcome.extension);
  if (!whole.empty() && !sink.failed) {
    switch (text::WriteNewFile(sink.folder, name, whole, &sink.error)) {
      case text::NewFileResult::Written:
        outcome.path = sink.folder + "/" + name;
        return;
      case text::NewFileResult::Failed:
        sink.failed = true;
        break;
      case text::NewFileResult::Exists:
        // Replaced as any file is: written beside it, then renamed over it.
        if (!sink.file.Open(sink.folder, &sink.error) || !sink.file.Append(whole, &sink.error)) sink.failed = true;
        break;
    }
  }
  if (sink.failed) {
    outcome.writeFailed = true;
    outcome.error = sink.error;
    return;
  }
  if (text::WriteResult written = sink.file.Commit(name); written) {
    outcome.path = sink.folder + "/" + name;
  } else {
    outcome.writeFailed = true;
    outcome.error = written.error;
  }
}

void PictureBatch::State::Act(curl_socket_t socket, int events) {
  int running = 0;
  curl_multi_socket_action(multi.get(), socket, events, &running);
}

void PictureBatch::State::WaitAndAct(int limitMs) {
  using Clock = std::chrono::steady_clock;
  int waitMs = limitMs;
  if (timerSet) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timerAt - Clock::now()).count();
    waitMs = static_cast<int>(std::clamp<long long>(left, 0, limitMs));
  }
  if (waitMs > 0 || !sockets.empty()) {
    const int ready = ::poll(sockets.data(), sockets.size(), waitMs);
    if (ready > 0) {
      // libcurl may change the watched set while it acts: act on a copy.
      pollfd due[kMaxConnections * 4];
      size_t count = 0;
      for (const pollfd& p : sockets)
        if (p.revents != 0 && count < std::size(due)) due[count++] = p;
      // A descriptor closed under libcurl's feet is no socket to wait on:
      // its number may come back as a file, which poll finds ready at once.
      sockets.erase(
          std::remove_if(sockets.begin(), sockets.end(), [](const pollfd& p) { return p.revents & POLLNVAL; }),
          sockets.end());
      for (size_t i = 0; i < count; ++i) {
        int events = 0;
        if (due[i].revents & (POLLIN | POLLHUP)) events |= CURL_CSELECT_IN;
        if (due[i].revents & POLLOUT) events |= CURL_CSELECT_OUT;
        if (due[i].revents & (POLLERR | POLLNVAL)) events |= CURL_CSELECT_ERR;
        Act(due[i].fd, events);
      }
    }
  }
  if (timerSet && timerAt <= Clock::now()) {
    timerSet = false;
    Act(CURL_SOCKET_TIMEOUT, 0);
  }
}

// One download per address, one file per destination. The callbacks hold
// pointers into `transfers`, which does not change size once filled.
void PictureBatch::State::Plan(const std::vector<PictureJob>& jobs) {
  std::unordered_map<std::string, size_t> byAddress;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const PictureJob& job = jobs[i];
    auto [at, added] = byAddress.try_emplace(job.address, transfers.size());
    if (added) transfers.emplace_back().address = job.address;
    Transfer& transfer = transfers[at->second];
    auto sink =
        std::find_if(transfer.sinks.begin(), transfer.sinks.end(), [&job](const Sink& s) { return s.Matches(job); });
    if (sink == transfer.sinks.end()) {
      sink = transfer.sinks.emplace(transfer.sinks.end());
      sink->folder = job.folder;
      sink->name = job.name;
      sink->nameIsStem = job.nameIsStem;
    }
    sink->keepEmpty = sink->keepEmpty || job.keepEmpty;
    sink->jobs.push_back(i);
  }
}

std::vector<PictureResult> PictureBatch::Fetch(const std::vector<PictureJob>& jobs, const PictureLimits& limits,
                                               const std::function<bool()>& cancelled) {
  std::vector<PictureResult> results(jobs.size());
  State& state = *m_state;
  state.results = &results;
  state.transfers.clear();
  // Whatever way Fetch is left, no easy handle stays in the multi handle
  // and no unnamed file stays open.
  struct Cleanup {
    State& state;
    ~Cleanup() {
      for (Transfer& transfer : state.transfers) state.Release(transfer);
      state.transfers.clear();
      state.results = nullptr;
    }
  } cleanup{state};

  state.Plan(jobs);

  auto stopRequested = [&cancelled] { return cancelled && cancelled(); };
  size_t next = 0;
  int running = 0;
  bool stopped = stopRequested();
  while (!stopped) {
    while (running < state.connections && next < state.transfers.size()) {
      Transfer& transfer = state.transfers[next++];
      if (!IsWebAddress(transfer.address))
        state.Finish(transfer, FetchStatus::Refused);
      else if (state.Start(transfer, limits))
        ++running;
      else
        state.Finish(transfer, FetchStatus::Failed);
    }
    if (running == 0) break;

    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(state.multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* owner = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
      // Complete removes the handle, after which `message` is no longer valid.
      const CURLcode code = message->data.result;
      state.Complete(*static_cast<Transfer*>(owner), code);
      --running;
    }
    if (stopRequested()) {
      stopped = true;
      break;
    }
    // All done, or a connection freed while jobs wait: no waiting.
    if (running == 0 || (running < state.connections && next < state.transfers.size())) continue;
    state.WaitAndAct(kCancelPollMs);
  }

  if (stopped) {
    for (Transfer& transfer : state.transfers) {
      if (transfer.finished) continue;
      state.Release(transfer);
      state.Finish(transfer, FetchStatus::Cancelled);
    }
  }
  return results;
}

}  // namespace varnel::net
