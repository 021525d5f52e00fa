#include "copy/CopyRun.h"

#include "text/AtomicFile.h"
#include "text/TextRoutines.h"

namespace varnel::copy {

CopyRun::CopyRun(CopyHost& host, preset::CredentialPool pool, const settings::ServiceSettings& service)
    : CopyRun(host, std::move(pool), service.openApiGatewayHost, DefaultCopyServices(service)) {}

CopyRun::CopyRun(CopyHost& host, preset::CredentialPool pool, std::string gatewayHost, CopyServices services)
    : m_host(host), m_pool(std::move(pool)), m_gatewayHost(std::move(gatewayHost)), m_services(std::move(services)) {}

CopyRun::~CopyRun() {
  {
    std::lock_guard guard(m_mutex);
    if (m_run) {
      RunPhase expected = RunPhase::Running;
      if (m_run->phase.compare_exchange_strong(expected, RunPhase::Stopped)) m_run->control.Stop();
    }
  }
  WaitForWorkers();
}

bool CopyRun::StartCopyRun() {
  std::vector<ports::ItemRow> rows = m_host.ListRows();
  if (rows.empty()) return false;
  if (m_host.OutputPath().empty()) {
    m_host.ShowMessage("请检查保存的文件名是否正确！", "提示");
    return false;
  }
  if (rows.size() > kMaxRunRows) {
    m_host.ShowMessage("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！", "提示");
    return false;
  }

  std::vector<std::size_t> emptyIds;
  std::vector<ports::ItemRow> kept;
  kept.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].offerId.empty())
      emptyIds.push_back(i);
    else
      kept.push_back(std::move(rows[i]));
  }
  m_host.RemoveRows(emptyIds);
  m_host.AppendLog(text::LogTimestamp() + "  去除空ID宝贝【实际宝贝数量为" + std::to_string(kept.size()) +
                   "  个宝贝】\r\n");

  const std::string pictureFolder = m_host.PictureFolder();
  if (text::WriteResult made = text::MakeDirectory(pictureFolder); !made)
    m_host.AppendLog(text::LogTimestamp() + "  图片文件夹创建失败：" + pictureFolder + "（" + made.error + "）\r\n");

  // The layout is fixed at the start, so that a change saved during the run
  // cannot mix two layouts in one file.
  const settings::PackageType type = m_host.LiveCopyOptions().type;
  auto run =
      std::make_shared<RunContext>(m_host, m_pool, m_services, m_gatewayHost, pictureFolder, std::move(kept), type);

  std::lock_guard guard(m_mutex);
  JoinEndedGroups();
  m_run = run;
  m_paused = false;
  m_host.SetPauseCaption("暂停");
  // The controls change before any worker can finish and enable them again.
  m_host.SetControls(CopyControls::Running);
  WorkerGroup group{run, {}};
  run->liveWorkers.store(kWorkerCount);
  for (int w = 1; w <= kWorkerCount; ++w) {
    group.threads.emplace_back([run, w] {
      WorkerContext worker(w);
      try {
        RunWorker(*run, worker);
      } catch (...) {
        // Nothing leaves a worker thread.
      }
      run->liveWorkers.fetch_sub(1);
    });
  }
  m_groups.push_back(std::move(group));
  return true;
}

void CopyRun::PauseOrContinue() {
  std::lock_guard guard(m_mutex);
  if (!m_run) return;
  if (!m_paused) {
    m_run->control.Pause();
    m_paused = true;
    m_host.SetPauseCaption("继续");
  } else {
    m_run->control.Continue();
    m_paused = false;
    m_host.SetPauseCaption("暂停");
  }
}

void CopyRun::StopCopyRun() {
  std::lock_guard guard(m_mutex);
  if (!m_run) return;
  RunPhase expected = RunPhase::Running;
  // A run already writing its file completes; stop acts only on a running one.
  if (!m_run->phase.compare_exchange_strong(expected, RunPhase::Stopped)) return;
  m_run->control.Stop();
  m_host.SetControls(CopyControls::Stopped);
}

bool CopyRun::IsPaused() const {
  std::lock_guard guard(m_mutex);
  return m_paused;
}

int CopyRun::PausedWorkers() const {
  std::lock_guard guard(m_mutex);
  return m_run ? m_run->control.WaitingWorkers() : 0;
}

bool CopyRun::IsActive() const {
  std::lock_guard guard(m_mutex);
  if (!m_run) return false;
  const RunPhase phase = m_run->phase.load();
  return phase == RunPhase::Running || phase == RunPhase::Finishing;
}

void CopyRun::WaitForWorkers() {
  std::vector<WorkerGroup> groups;
  {
    std::lock_guard guard(m_mutex);
    groups.swap(m_groups);
  }
  for (WorkerGroup& group : groups)
    for (std::thread& thread : group.threads)
      if (thread.joinable()) thread.join();
}

CopyOutcome CopyRun::LastOutcome() const {
  std::shared_ptr<RunContext> run;
  {
    std::lock_guard guard(m_mutex);
    run = m_run;
  }
  CopyOutcome outcome;
  if (!run) return outcome;
  outcome.phase = run->phase.load();
  std::lock_guard guard(run->lock);
  outcome.totals.totalRows = run->TotalRows();
  outcome.totals.copiedCount = run->copiedCount;
  outcome.totals.failedCount = outcome.totals.totalRows - run->copiedCount;
  outcome.packageWritten = run->packageWritten;
  outcome.writeError = run->writeError;
  return outcome;
}

void CopyRun::JoinEndedGroups() {
  // Workers of a stopped run that are still inside a request keep running
  // until their next safe point; they are joined once they have ended.
  std::vector<WorkerGroup> alive;
  for (WorkerGroup& group : m_groups) {
    if (group.run->liveWorkers.load() == 0) {
      for (std::thread& thread : group.threads)
        if (thread.joinable()) thread.join();
    } else {
      alive.push_back(std::move(group));
    }
  }
  m_groups.swap(alive);
}

}  // namespace varnel::copy
