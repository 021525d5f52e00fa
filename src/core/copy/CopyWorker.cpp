#include "core/copy/CopyWorker.h"

#include <exception>
#include <stdexcept>

#include "core/copy/Description.h"
#include "core/copy/ItemPage.h"
#include "core/copy/MainPictures.h"
#include "core/copy/OfferRequest.h"
#include "core/copy/PackageAssembly.h"
#include "core/copy/PackageFile.h"
#include "core/net/HttpReadFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {

RunContext::RunContext(ports::CopyView& view, LiveSettings& live, preset::CredentialPool pool, CopyServices services,
                       CopyRunInputs inputs)
    : copiedRows(inputs.rows.size(), 0),
      m_view(view),
      m_live(live),
      m_pool(std::move(pool)),
      m_services(std::move(services)),
      m_inputs(std::move(inputs)) {}

text::Bytes RunContext::FetchOfferBody(const std::string& url, bool* tooLarge) const {
  if (m_services.fetchOfferReply) {
    net::FetchResult reply = m_services.fetchOfferReply(url);
    if (tooLarge) *tooLarge = reply.status == net::FetchStatus::TooLarge;
    return reply.Ok() ? std::move(reply.body) : text::Bytes();
  }
  if (tooLarge) *tooLarge = false;
  return m_services.fetchOffer ? m_services.fetchOffer(url) : text::Bytes();
}

net::FetchResult RunContext::FetchPage(const std::string& url) const {
  // The addresses come from pages: only the web's own schemes are fetched.
  if (!net::IsWebAddress(url)) {
    net::FetchResult refused;
    refused.status = net::FetchStatus::Refused;
    return refused;
  }
  if (m_services.fetchPage) return m_services.fetchPage(url);
  if (m_services.fetchOfferReply) return m_services.fetchOfferReply(url);
  net::FetchResult reply;
  reply.body = m_services.fetchOffer ? m_services.fetchOffer(url) : text::Bytes();
  reply.status = reply.body.empty() ? net::FetchStatus::Failed : net::FetchStatus::Done;
  return reply;
}

text::Bytes RunContext::ReadPicture(const std::string& url) const {
  // Picture addresses come from offer records: only the web's own schemes are
  // fetched, never a local file or another protocol.
  if (!net::IsWebAddress(url)) return {};
  return m_services.readPicture ? m_services.readPicture(url) : text::Bytes();
}

void RunContext::AppendPackageRow(const PackageRowPieces& row, std::size_t listRow) {
  const ports::ItemRow listItem = listRow < Rows().size() ? Rows()[listRow] : ports::ItemRow();
  if (text::WriteResult appended = journal.Append(listItem, row.head, row.description, row.tail); !appended)
    throw std::runtime_error("写入断点文件失败：" + journalPath + "（" + appended.error + "）");
  std::lock_guard guard(lock);
  ++copiedCount;
  if (listRow < copiedRows.size()) copiedRows[listRow] = 1;
}

void RunContext::SetFinishedAtStart(std::vector<bool> finished) { m_finishedAtStart = std::move(finished); }

void RunContext::SkipFinishedRow(std::size_t listRow) {
  {
    std::lock_guard guard(lock);
    ++copiedCount;
    if (listRow < copiedRows.size()) copiedRows[listRow] = 1;
  }
  EndRow(listRow);
}

void RunContext::EndRow(std::size_t listRow) {
  std::lock_guard guard(lock);
  ++endedCount;
  // A row failed when it ends without having reached the journal. Counted
  // here, not as ended less copied: another worker's row may have reached the
  // journal without having ended yet.
  if (listRow >= copiedRows.size() || !copiedRows[listRow]) ++failedCount;
  if (phase.load() == RunPhase::Stopped) return;
  m_view.ShowProgress({TotalRows(), endedCount, failedCount});
}

bool RunContext::StopIfRunning() {
  std::lock_guard guard(lock);
  RunPhase expected = RunPhase::Running;
  return phase.compare_exchange_strong(expected, RunPhase::Stopped);
}

ports::CopyProgress RunContext::Totals() {
  std::lock_guard guard(lock);
  return {TotalRows(), endedCount, failedCount};
}

std::optional<net::PictureResult> PicturesAhead::Take(const std::string& address, bool retryRound) {
  auto& answers = retryRound ? retry : first;
  const auto found = answers.find(address);
  if (found == answers.end() || found->second.empty()) return std::nullopt;
  net::PictureResult result = std::move(found->second.front());
  found->second.pop_front();
  return result;
}

void FetchItemPictures(RunContext& run, WorkerContext& worker, const OfferRecord& record) {
  worker.ahead = PicturesAhead();
  worker.pictureNotSaved = false;
  const CopyServices& services = run.Services();
  if (services.pictureConnections <= 0) return;
  worker.ahead.active = true;

  const settings::CopyOptions options = run.Options();
  std::vector<net::PictureJob> jobs;
  if (options.download) jobs = DescriptionPictureJobs(run, worker, record);
  const size_t described = jobs.size();
  PlanMainPictures(run, worker, record, jobs);
  // The gallery was the last the reply held for this item: its memory (a
  // description of megabytes among it) goes now, not when the next reply
  // comes.
  worker.document = pathdoc::PathDocument();
  if (jobs.empty()) return;

  if (!worker.pictureBatch) worker.pictureBatch = std::make_unique<net::PictureBatch>(services.pictureConnections);
  auto stopped = [&run] { return run.control.IsStopped(); };
  std::vector<net::PictureResult> results = worker.pictureBatch->Fetch(jobs, services.pictureLimits, stopped);
  run.SafePoint();
  for (size_t i = 0; i < results.size(); ++i) {
    if (i < described)
      worker.ahead.first[jobs[i].address].push_back(std::move(results[i]));
    else
      worker.ahead.galleryResults.push_back(std::move(results[i]));
  }
  if (options.fall != settings::FallPolicy::RetryThenDelete) return;

  // The retries of the description pictures that gave nothing, at once too.
  std::vector<net::PictureJob> again;
  for (size_t i = 0; i < described; ++i)
    for (const net::PictureResult& got : worker.ahead.first[jobs[i].address])
      if (!got.HasBody()) {
        again.push_back(jobs[i]);
        break;
      }
  if (again.empty()) return;
  results = worker.pictureBatch->Fetch(again, services.pictureLimits, stopped);
  run.SafePoint();
  for (size_t i = 0; i < results.size(); ++i) worker.ahead.retry[again[i].address].push_back(std::move(results[i]));
}

namespace {

// How a worker's lines begin after their time.
std::string WorkerHead(const WorkerContext& worker) { return "线程：" + std::to_string(worker.number); }

// A step of the worker's item, in its own words.
ports::LogEvent Step(const RunContext& run, const WorkerContext& worker, const std::string& words) {
  return ItemEvent(run, worker, ports::LogKind::Step, WorkerHead(worker) + words);
}

// Why a page fetch gave nothing, for the log.
std::string FetchFailure(const net::FetchResult& reply) {
  switch (reply.status) {
    case net::FetchStatus::TimedOut:
      return "超时";
    case net::FetchStatus::Refused:
      return "不是网页地址";
    case net::FetchStatus::Cancelled:
      return "已取消";
    case net::FetchStatus::TooLarge:
      return "超过大小限制";
    case net::FetchStatus::Done:
      return "没有内容";
    case net::FetchStatus::Failed:
      break;
  }
  return "连接失败";
}

// The description script's address as the page names it; one without a
// scheme ("//host/…") takes the page's.
std::string CompleteAddress(const std::string& address, const std::string& pageAddress) {
  if (address.rfind("//", 0) != 0) return address;
  return (text::AsciiLower(pageAddress).rfind("https:", 0) == 0 ? "https:" : "http:") + address;
}

// The offer read from its item page and the description script the page
// names. Throws, failing the item, when the page or its description cannot
// be read; on the robot check the run takes no further item.
OfferRecord ReadOfferFromPage(RunContext& run, WorkerContext& worker, const ports::ItemRow& row,
                              const std::string& progress) {
  const std::string address = ItemPageAddress(row, run.DetailHost());
  run.Log(Step(run, worker, "  开始获取 第：" + progress + " 个宝贝   基本信息！"));
  const net::FetchResult page = run.FetchPage(address);
  run.SafePoint();
  if (!page.Ok() || page.body.empty())
    throw std::runtime_error("商品页面读取失败：" + address + "（" + FetchFailure(page) + "）");
  ItemPageOffer offer = ReadItemPage(text::PageText(page.body), row.offerId);
  if (offer.kind == PageKind::RobotCheck) {
    run.takeNoFurtherItems.store(true);
    throw std::runtime_error("淘宝锁定，请换账号登陆或换IP或稍后再试！");
  }
  if (offer.kind == PageKind::NoData) throw std::runtime_error("商品页面没有商品数据：" + address);
  if (offer.record.subject.empty()) throw std::runtime_error("商品页面没有标题：" + address);
  run.Log(Step(run, worker, "  获取成功 第：" + progress + " 个宝贝   基本信息！"));
  run.SafePoint();

  run.Log(Step(run, worker, "  开始获取 第：" + progress + "  个宝贝   描述信息！"));
  if (offer.detailUrl.empty()) throw std::runtime_error("商品页面没有描述地址：" + address);
  const std::string detailUrl = CompleteAddress(offer.detailUrl, page.finalUrl.empty() ? address : page.finalUrl);
  const net::FetchResult script = run.FetchPage(detailUrl);
  run.SafePoint();
  if (!script.Ok()) throw std::runtime_error("描述读取失败：" + detailUrl + "（" + FetchFailure(script) + "）");
  const std::optional<std::string> content = DescriptionScriptContent(text::PageText(script.body));
  if (!content) throw std::runtime_error("描述没有内容：" + detailUrl);
  offer.record.description = CleanDescriptionText(*content);
  run.Log(Step(run, worker, "  成功获取 第：" + progress + "  个宝贝   描述信息！"));
  return std::move(offer.record);
}

// One item, from the offer request (or its item page) to the package row.
void CopyItem(RunContext& run, WorkerContext& worker, int r) {
  const int m = r + 1;
  const ports::ItemRow& row = run.Rows()[static_cast<size_t>(r)];
  const std::string progress = std::to_string(m) + "/" + std::to_string(run.TotalRows());

  run.Log(ItemEvent(run, worker, ports::LogKind::ItemStarted, row.name, m));
  // Written as it is, a field that is no number would shift the package's
  // columns or split its row: the item fails and stays in the list.
  auto unfitNumber = [&](OfferRecord& got) {
    const std::string field = UnfitNumberField(got, run.Type());
    if (field.empty()) return false;
    run.Log(ItemEvent(run, worker, ports::LogKind::ItemFailed, "字段 " + field + " 不是数字", m));
    run.EndRow(static_cast<size_t>(r));
    return true;
  };
  OfferRecord record;
  bool fromPage = run.Source() == settings::OfferSource::Page;
  if (!fromPage) {
    FetchOffer(run, worker, m, row.offerId);
    run.SafePoint();
    if (run.Source() == settings::OfferSource::Auto &&
        text::Trim(worker.document.GetText(std::string(kOfferPath) + "subject")).empty()) {
      run.Log(Step(run, worker, "  第：" + progress + " 个宝贝 开放接口没有给出标题，改从商品页面读取"));
      fromPage = true;
    }
  }
  if (fromPage) {
    record = ReadOfferFromPage(run, worker, row, progress);
    if (unfitNumber(record)) return;
  } else {
    run.Log(Step(run, worker, "  开始获取 第：" + progress + " 个宝贝   基本信息！"));
    record = ExtractOffer(worker.document, run.Type(), row.offerId);
    if (unfitNumber(record)) return;
    run.Log(Step(run, worker, "  获取成功 第：" + progress + " 个宝贝   基本信息！"));
    run.SafePoint();
    run.Log(Step(run, worker, "  开始获取 第：" + progress + "  个宝贝   描述信息！"));
    record.description = CleanDescription(worker.document);
    record.descriptionValidUtf8 = true;
    run.Log(Step(run, worker, "  成功获取 第：" + progress + "  个宝贝   描述信息！"));
  }
  run.SafePoint();
  FetchItemPictures(run, worker, record);
  if (run.Options().download) LocaliseDescriptionPictures(run, worker, record, m);
  run.SafePoint();
  DownloadMainPictures(run, worker, record, m);
  run.SafePoint();
  if (worker.pictureNotSaved) {
    // A picture the package would name is missing: the item is not copied,
    // stays in the list and counts as failed.
    run.Log(ItemEvent(run, worker, ports::LogKind::ItemFailed, "图片文件写入失败", m));
    run.EndRow(static_cast<size_t>(r));
    return;
  }
  const bool titled = !record.subject.empty();
  if (titled) {
    // The description goes to the journal from the record: it is never
    // copied into a joined row.
    run.AppendPackageRow(BuildPackageRowPieces(record, run.Type()), static_cast<size_t>(r));
    record = OfferRecord();
    run.View().MarkRowCopied(static_cast<size_t>(r));
  }
  // An offer without a title gives no package row: the item ends as the
  // others do, but stays in the list as a failed one.
  run.Log(titled ? ItemEvent(run, worker, ports::LogKind::ItemDone, {}, m)
                 : ItemEvent(run, worker, ports::LogKind::ItemNotCopied, "宝贝没有标题，未写入数据包", m));
  run.EndRow(static_cast<size_t>(r));
}

// An event of the package at `path`.
ports::LogEvent PackageEvent(ports::LogKind kind, const std::string& path, const std::string& why = {}) {
  ports::LogEvent event = ports::EventNow(kind);
  event.path = path;
  event.detail = why;
  return event;
}

}  // namespace

ports::LogEvent ItemEvent(const RunContext& run, const WorkerContext& worker, ports::LogKind kind, std::string detail,
                          int rowNumber) {
  const int row = rowNumber > 0 ? rowNumber : worker.lastRow;
  ports::LogEvent event = ports::WordsNow(std::move(detail), kind);
  event.worker = worker.number;
  event.row = row;
  event.total = run.TotalRows();
  if (row > 0 && row <= run.TotalRows()) event.offer = run.Rows()[static_cast<size_t>(row - 1)].offerId;
  return event;
}

void RunWorker(RunContext& run, WorkerContext& worker) {
  try {
    for (;;) {
      run.SafePoint();
      if (run.takeNoFurtherItems.load()) break;
      const int r = run.nextRow.fetch_add(1);
      if (r >= run.TotalRows()) break;
      worker.lastRow = r + 1;
      if (run.FinishedAtStart(static_cast<size_t>(r))) {
        run.SkipFinishedRow(static_cast<size_t>(r));
        continue;
      }
      try {
        CopyItem(run, worker, r);
      } catch (const RunStopped&) {
        throw;
      } catch (const std::exception& error) {
        // The item is abandoned (it counts as failed and stays in the list);
        // the worker goes on with the next row.
        run.Log(ItemEvent(run, worker, ports::LogKind::ItemFailed, error.what(), r + 1));
        run.EndRow(static_cast<size_t>(r));
      }
    }
  } catch (const RunStopped&) {
    return;  // the item in progress is abandoned; no further line, row or file
  }
  if (run.finishedWorkers.fetch_add(1) == 4) FinishCopyRun(run, worker);
}

void FinishCopyRun(RunContext& run, WorkerContext& worker) {
  RunPhase expected = RunPhase::Running;
  if (!run.phase.compare_exchange_strong(expected, RunPhase::Finishing)) return;  // stopped meanwhile

  ports::CopyTotals totals;
  std::vector<std::size_t> copied;
  {
    std::lock_guard guard(run.lock);
    totals.totalRows = run.TotalRows();
    totals.copiedCount = run.copiedCount;
    totals.failedCount = totals.totalRows - totals.copiedCount;
    totals.untriedCount = totals.totalRows - run.endedCount;
    for (std::size_t i = 0; i < run.copiedRows.size(); ++i)
      if (run.copiedRows[i]) copied.push_back(i);
  }

  // The package is assembled from the journal, the links treated as the
  // options stand at this moment.
  PackageAssembly assembly;
  std::string problem;
  // The journal is read through the page cache and need not be on the disk
  // first (the package is, before the journal goes); a background flush that
  // failed still stops the package.
  if (text::WriteResult flushed = run.journal.FlushProblem(); !flushed) problem = flushed.error;
  const bool prepared = problem.empty() && assembly.Prepare(run.journalPath, run.Options(), &problem,
                                                            run.journal.KnownBytes(), run.journal.Items());
  if (prepared && assembly.TreatsLinks()) {
    run.Log(ports::WordsNow(std::string(kLinksTreatingLine)));
    run.Log(ports::WordsNow(std::string(kLinksTreatedLine)));
  }
  ports::LogEvent summary = ItemEvent(run, worker, ports::LogKind::RunSummary);
  summary.offer.clear();  // of the run, not of its last item
  summary.count = totals.copiedCount;
  summary.failed = totals.failedCount;
  summary.untried = totals.untriedCount;
  run.Log(summary);

  ports::CopyView& view = run.View();
  const std::string path = run.OutputPath();
  const bool nothingToWrite = prepared && assembly.Rows() == 0;
  text::WriteResult written;
  if (!prepared) {
    written = text::WriteResult{false, problem};
  } else if (!nothingToWrite) {
    written = assembly.Write(path);
  }
  // A journal removed next is released unflushed; one kept for the next run
  // is put on the disk.
  if (nothingToWrite || written)
    run.journal.CloseForRemoval();
  else
    run.journal.Close();
  if (nothingToWrite) {
    // No item was copied: an output file already there stays as it was.
    RemoveJournal(run.journalPath);
    if (run.ownPictureFolder) text::RemoveEmptyFolder(run.PictureFolder());
    run.Log(PackageEvent(ports::LogKind::NothingWritten, path));
    view.ShowCompletion(totals);
  } else if (written) {
    run.Log(PackageEvent(ports::LogKind::PackageWritten, path));
    // The package holds the journal's rows now; only then does the journal
    // go, and only then do the rows leave the list, so that a crash between
    // the steps loses nothing and copies nothing twice.
    if (text::WriteResult removed = RemoveJournal(run.journalPath); !removed)
      run.Log(ports::WordsNow("  断点文件删除失败：" + run.journalPath + "（" + removed.error + "）",
                              ports::LogKind::Problem));
    // Exactly the rows that were copied leave the list; failed rows stay.
    view.RemoveRows(copied);
    view.ShowCompletion(totals);
  } else {
    // Nothing was delivered: every row stays in the list, and the journal
    // stays for the next run.
    run.Log(PackageEvent(ports::LogKind::PackageFailed, path, written.error));
    view.ShowMessage("数据包文件写入失败：" + path + "（" + written.error + "），列表中的宝贝已保留。", "提示");
  }
  {
    std::lock_guard guard(run.lock);
    run.writeError = written.ok || nothingToWrite ? std::string() : written.error;
    run.packageWritten = written.ok && !nothingToWrite;
    run.nothingToWrite = nothingToWrite;
  }
  view.SetControls(ports::CopyControls::Idle);
  run.phase.store(RunPhase::Finished);
}

}  // namespace varnel::copy
