#pragma once
// A copy run: turns every row of the item list into a package row and a set of
// downloaded pictures, with five workers in parallel. One CopyRun serves every
// run of the process; each start resets it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/preset/CredentialPool.h"
#include "core/copy/CopyInputs.h"
#include "core/copy/CopyWorker.h"
#include "core/ports/CopyView.h"

namespace varnel::copy {

inline constexpr int kWorkerCount = 5;
inline constexpr std::size_t kMaxRunRows = 1000;

// How the last run ended.
struct CopyOutcome {
  RunPhase phase = RunPhase::Finished;
  ports::CopyTotals totals;
  bool packageWritten = false;
  std::string writeError;
  bool nothingToWrite = false;  // finished without a copied item: no file written
};

// The log event of a run stopped with these totals so far.
ports::LogEvent StoppedEvent(const ports::CopyProgress& soFar);

class CopyRun {
 public:
  // Runs show what they do in `view` and read `live` while they run; `pool` is
  // the credential pool (read only from here on). Each run fetches over the
  // network under the time limit its inputs give.
  CopyRun(ports::CopyView& view, LiveSettings& live, preset::CredentialPool pool);
  // Runs whose outside fetches are `services` (the inputs' time limit unused).
  CopyRun(ports::CopyView& view, LiveSettings& live, preset::CredentialPool pool, CopyServices services);
  // Stops a run still going and waits for every worker.
  ~CopyRun();
  CopyRun(const CopyRun&) = delete;
  CopyRun& operator=(const CopyRun&) = delete;

  // "生成数据包": checks the rows and the output path, removes rows without an
  // ID (from the view too), creates the picture folder and starts the
  // workers. False when the run did not start (no rows, or a message box
  // said why).
  bool StartCopyRun(CopyRunInputs inputs);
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
  // Makes `run` the current run and starts its workers.
  void LaunchWorkers(std::shared_ptr<RunContext> run);

  ports::CopyView& m_view;
  LiveSettings& m_live;
  const preset::CredentialPool m_pool;
  const std::optional<CopyServices> m_services;  // none: the network, per run

  mutable std::mutex m_mutex;  // guards the fields below (UI thread against a waiting caller)
  std::shared_ptr<RunContext> m_run;
  std::vector<WorkerGroup> m_groups;  // the workers of this and earlier runs, until joined
  bool m_paused = false;
};

}  // namespace varnel::copy
