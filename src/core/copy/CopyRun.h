#pragma once
// A copy run: turns every row of the item list into a package row and a set of
// downloaded pictures, with five workers in parallel. One CopyRun serves every
// run of the process; each start resets it.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "preset/CredentialPool.h"
#include "copy/CopyHost.h"
#include "copy/CopyWorker.h"
#include "settings/ServiceSettings.h"

namespace varnel::copy {

inline constexpr int kWorkerCount = 5;
inline constexpr std::size_t kMaxRunRows = 1000;

// How the last run ended.
struct CopyOutcome {
  RunPhase phase = RunPhase::Finished;
  CopyTotals totals;
  bool packageWritten = false;
  std::string writeError;
};

class CopyRun {
 public:
  // `pool` is the credential pool (read only from here on); `service` gives
  // the open-API gateway (OpenApiGatewayHost) and the time limit of the
  // run's fetches (RequestTimeLimit).
  CopyRun(CopyHost& host, preset::CredentialPool pool, const settings::ServiceSettings& service);
  // A run against `gatewayHost` whose outside fetches are `services`.
  CopyRun(CopyHost& host, preset::CredentialPool pool, std::string gatewayHost, CopyServices services);
  // Stops a run still going and waits for every worker.
  ~CopyRun();
  CopyRun(const CopyRun&) = delete;
  CopyRun& operator=(const CopyRun&) = delete;

  // "生成数据包": checks the list and the output path, removes rows without an
  // ID, creates the picture folder and starts the workers. False when the run
  // did not start (empty list, or a message box said why).
  bool StartCopyRun();
  // "暂停" / "继续": workers wait at their next safe point until continued.
  void PauseOrContinue();
  // "停止": workers end at their next safe point; no file is written and no row
  // leaves the list.
  void StopCopyRun();

  bool IsPaused() const;
  // Workers of the current run waiting at a safe point while paused.
  int PausedWorkers() const;
  // True while a started run has neither finished nor been stopped.
  bool IsActive() const;
  // Waits until every worker thread of every run has ended. Not for a UI
  // thread whose events the workers wait for.
  void WaitForWorkers();
  // The state and totals of the last run started.
  CopyOutcome LastOutcome() const;

 private:
  struct WorkerGroup {
    std::shared_ptr<RunContext> run;
    std::vector<std::thread> threads;
  };
  void JoinEndedGroups();

  CopyHost& m_host;
  const preset::CredentialPool m_pool;
  const std::string m_gatewayHost;
  const CopyServices m_services;

  mutable std::mutex m_mutex;  // guards the fields below (UI thread against a waiting caller)
  std::shared_ptr<RunContext> m_run;
  std::vector<WorkerGroup> m_groups;  // the workers of this and earlier runs, until joined
  bool m_paused = false;
};

}  // namespace varnel::copy
