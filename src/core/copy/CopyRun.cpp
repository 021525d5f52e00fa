#include "core/copy/CopyRun.h"

#include <filesystem>
#include <optional>

#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {

namespace {

settings::CopyOptions WithType(settings::CopyOptions options, settings::PackageType type) {
  options.type = type;
  return options;
}

// Whether a run cannot start: no rows, no output path or more rows than one
// run takes (the last two with a message).
bool StartRefused(ports::CopyView& view, std::size_t rowCount, const std::string& outputPath) {
  if (rowCount == 0) return true;
  if (outputPath.empty()) {
    view.ShowMessage("请检查保存的文件名是否正确！", "提示");
    return true;
  }
  if (rowCount > kMaxRunRows) {
    view.ShowMessage("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！", "提示");
    return true;
  }
  return false;
}

// The start of a run the caller sees: the rows without an offer ID leave (the
// view's too), the log names the rows and the source, the progress shows
// none done, and the picture folder is made. True when this made the folder.
bool AnnounceRun(ports::CopyView& view, CopyRunInputs& inputs) {
  std::vector<ports::ItemRow>& rows = inputs.rows;
  std::vector<std::size_t> emptyIds;
  std::vector<ports::ItemRow> kept;
  kept.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].offerId.empty())
      emptyIds.push_back(i);
    else
      kept.push_back(std::move(rows[i]));
  }
  rows = std::move(kept);
  view.RemoveRows(emptyIds);
  view.AppendEvent(ports::WordsNow("  去除空ID宝贝【实际宝贝数量为" + std::to_string(rows.size()) + "  个宝贝】"));
  // The open API's runs log as they always did; another source is named.
  if (inputs.source == settings::OfferSource::Page)
    view.AppendEvent(ports::WordsNow("  数据来源：商品页面（" + inputs.service.marketDetailHost + "）"));
  else if (inputs.source == settings::OfferSource::Auto)
    view.AppendEvent(
        ports::WordsNow("  数据来源：自动（开放接口取不到标题时读商品页面 " + inputs.service.marketDetailHost + "）"));
  view.ShowProgress({static_cast<int>(rows.size()), 0, 0});

  std::error_code folderError;
  const bool folderThere = std::filesystem::exists(std::filesystem::symlink_status(inputs.pictureFolder, folderError));
  if (text::WriteResult made = text::MakeDirectory(inputs.pictureFolder); !made) {
    view.AppendEvent(ports::WordsNow("  图片文件夹创建失败：" + inputs.pictureFolder + "（" + made.error + "）",
                                     ports::LogKind::Problem));
    return false;
  }
  return !folderThere;
}

// What the run does with the journal its output may have.
struct JournalPlan {
  JournalScan scan;
  bool continuing = false;  // false: begun afresh
};

// Whether the journal at `journalPath` is continued or begun afresh; none
// (with a message) when the run must not start: the journal cannot be
// opened, or it does not fit this run (its options or its list, `rows`) and
// was not to be discarded.
std::optional<JournalPlan> PlanJournal(ports::CopyView& view, const std::string& journalPath, const JournalHead& head,
                                       const std::vector<ports::ItemRow>& rows, bool fresh) {
  JournalPlan plan;
  plan.scan = ScanJournal(journalPath);
  JournalScan& scan = plan.scan;
  // A journal the file system will not open (its name too long, no
  // permission) is named as such, never as one that does not fit.
  if (scan.fileError) {
    view.ShowMessage("断点文件无法打开：" + journalPath + "（" + scan.error + "）", "提示");
    return std::nullopt;
  }
  // A run killed while it began its journal leaves an empty file: it holds
  // nothing to keep, so it is begun afresh.
  std::error_code sizeError;
  if (scan.state == JournalScan::State::Unreadable && std::filesystem::is_regular_file(journalPath, sizeError) &&
      std::filesystem::file_size(journalPath, sizeError) == 0 && !sizeError)
    scan.state = JournalScan::State::Absent;
  if (scan.state != JournalScan::State::Absent && !fresh) {
    // An unreadable file is never replaced unasked: it may be the user's own.
    std::string refusal = scan.state == JournalScan::State::Unreadable ? scan.error : JournalMismatch(scan, head, rows);
    if (!refusal.empty()) {
      view.ShowMessage("断点文件与当前设置不符，未开始：" + journalPath + "（" + refusal + "）", "提示");
      return std::nullopt;
    }
    plan.continuing = true;
  }
  return plan;
}

// Writes to the opened journal the rows of this run it does not name yet, so
// that a later run can put back those still to copy; a continued run starts
// past the rows the journal holds as finished.
void RecordRunRows(ports::CopyView& view, RunContext& run, const JournalPlan& plan,
                   const std::vector<ports::ItemRow>& finished) {
  std::vector<ports::ItemRow> given;
  const std::vector<bool> named = plan.continuing ? FinishedListRows(run.Rows(), plan.scan.given) : std::vector<bool>();
  for (std::size_t i = 0; i < run.Rows().size(); ++i)
    if (i >= named.size() || !named[i]) given.push_back(run.Rows()[i]);
  if (text::WriteResult written = run.journal.AppendGiven(given); !written)
    view.AppendEvent(ports::WordsNow("  断点文件写入失败：" + run.journalPath + "（" + written.error + "）",
                                     ports::LogKind::Problem));
  if (plan.continuing) {
    run.SetFinishedAtStart(FinishedListRows(run.Rows(), finished));
    view.AppendEvent(ports::WordsNow("  继续上次未完成的复制：" + run.journalPath + "【已完成 " +
                                     std::to_string(finished.size()) + " 个宝贝】"));
  }
}

}  // namespace

ports::LogEvent StoppedEvent(const ports::CopyProgress& soFar) {
  ports::LogEvent event = ports::EventNow(ports::LogKind::RunStopped);
  event.total = soFar.total;
  event.count = soFar.done - soFar.failed;
  event.failed = soFar.failed;
  event.untried = soFar.total - soFar.done;
  return event;
}

CopyRun::CopyRun(ports::CopyView& view, LiveSettings& live, preset::CredentialPool pool)
    : m_view(view), m_live(live), m_pool(std::move(pool)) {}

CopyRun::CopyRun(ports::CopyView& view, LiveSettings& live, preset::CredentialPool pool, CopyServices services)
    : m_view(view), m_live(live), m_pool(std::move(pool)), m_services(std::move(services)) {}

CopyRun::~CopyRun() {
  {
    std::lock_guard guard(m_mutex);
    if (m_run && m_run->StopIfRunning()) m_run->control.Stop();
  }
  WaitForWorkers();
}

bool CopyRun::StartCopyRun(CopyRunInputs inputs) {
  // A picture folder made for this run (claimed by the caller, or made as it
  // starts) is not left behind empty by a run that does not start.
  bool ownFolder = inputs.pictureFolderClaimed;
  const std::string folder = inputs.pictureFolder;
  auto refuse = [&] {
    if (ownFolder) text::RemoveEmptyFolder(folder);
    return false;
  };
  if (StartRefused(m_view, inputs.rows.size(), m_live.OutputPath())) return refuse();
  if (AnnounceRun(m_view, inputs)) ownFolder = true;

  // The journal beside the package: continued when an earlier run of this
  // output left one that fits, begun afresh otherwise.
  const std::string outputPath = m_live.OutputPath();
  const std::string journalPath = JournalPath(outputPath);
  const JournalHead head =
      MakeJournalHead(WithType(m_live.Options(), inputs.type), inputs.pictureFolder, inputs.listPath, inputs.source);
  const std::optional<JournalPlan> plan =
      PlanJournal(m_view, journalPath, head, inputs.rows, inputs.freshJournal);
  if (!plan) return refuse();
  const std::string pictureFolder = inputs.pictureFolder;
  CopyServices services = m_services ? *m_services : DefaultCopyServices(inputs.service, inputs.cookieJar);
  auto run = std::make_shared<RunContext>(m_view, m_live, m_pool, std::move(services), std::move(inputs));
  run->journalPath = journalPath;
  run->ownPictureFolder = ownFolder;
  std::vector<ports::ItemRow> finished;
  const text::WriteResult opened =
      plan->continuing ? run->journal.Continue(journalPath, head, &finished) : run->journal.Start(journalPath, head);
  if (!opened) {
    m_view.ShowMessage("断点文件无法打开：" + journalPath + "（" + opened.error + "）", "提示");
    return refuse();
  }
  RecordRunRows(m_view, *run, *plan, finished);
  int removed = 0;
  if (text::WriteResult cleaned = RemoveRunTemporaryFiles(outputPath, pictureFolder, &removed); !cleaned)
    m_view.AppendEvent(ports::WordsNow("  临时文件删除失败：" + cleaned.error, ports::LogKind::Problem));
  LaunchWorkers(std::move(run));
  return true;
}

void CopyRun::LaunchWorkers(std::shared_ptr<RunContext> run) {
  std::lock_guard guard(m_mutex);
  JoinEndedGroups();
  m_run = run;
  m_paused = false;
  m_view.SetPauseCaption("暂停");
  // The controls change before any worker can finish and enable them again.
  m_view.SetControls(ports::CopyControls::Running);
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
      // The last worker of a stopped run releases the journal (it stays on
      // the disk for the next run of this output) and gives the controls back.
      if (run->liveWorkers.fetch_sub(1) == 1 && run->phase.load() == RunPhase::Stopped) {
        run->journal.Close();
        run->View().SetControls(ports::CopyControls::StoppedRunLeft);
      }
    });
  }
  m_groups.push_back(std::move(group));
}

void CopyRun::PauseOrContinue() {
  std::lock_guard guard(m_mutex);
  if (!m_run) return;
  if (!m_paused) {
    m_run->control.Pause();
    m_paused = true;
    m_view.SetPauseCaption("继续");
  } else {
    m_run->control.Continue();
    m_paused = false;
    m_view.SetPauseCaption("暂停");
  }
}

void CopyRun::StopCopyRun() {
  std::lock_guard guard(m_mutex);
  if (!m_run) return;
  // A run already writing its file completes; stop acts only on a running one.
  if (!m_run->StopIfRunning()) return;
  m_run->control.Stop();
  m_view.AppendEvent(StoppedEvent(m_run->Totals()));
  m_view.SetControls(ports::CopyControls::Stopped);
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
  outcome.nothingToWrite = run->nothingToWrite;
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
