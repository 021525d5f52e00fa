#pragma once
// The state one copy run shares between its five workers, and what each worker
// owns for its whole life.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/preset/CredentialPool.h"
#include "core/copy/CopyInputs.h"
#include "core/copy/OfferRecord.h"
#include "core/copy/PackageFile.h"
#include "core/copy/PictureReferences.h"
#include "core/copy/RunControl.h"
#include "core/copy/RunJournal.h"
#include "core/net/PictureBatch.h"
#include "core/ports/CopyView.h"
#include "core/ports/ItemRow.h"
#include "core/pathdoc/PathDocument.h"
#include "core/pathdoc/RegexMatcher.h"
#include "core/settings/ServiceSettings.h"
#include "core/text/Gbk.h"

namespace varnel::copy {

// The outside fetches of a run. By default the offer request is a
// TimedRequest of the address alone and a picture is read with HttpReadFile,
// both limited to RequestTimeLimit and capped at MaxOfferBytes and
// MaxPictureBytes of the service settings; tests may put other fetchers in
// their place.
struct CopyServices {
  std::function<text::Bytes(const std::string& url)> fetchOffer;
  std::function<text::Bytes(const std::string& url)> readPicture;
  // When set, the offer request in place of fetchOffer, so that a reply over
  // the cap (TooLarge, maxOfferBytes) is told from an empty one.
  std::function<net::FetchResult(const std::string& url)> fetchOfferReply;
  std::uint64_t maxOfferBytes = 0;
  // An item page or a description script (capped at MaxOfferBytes too); when
  // unset, fetchOfferReply or fetchOffer reads them.
  std::function<net::FetchResult(const std::string& url)> fetchPage;
  // Above 0, each worker fetches an item's pictures at once, this many at a
  // time, straight into their files (PictureConnections); 0 reads them one at a
  // time through readPicture.
  int pictureConnections = 0;
  net::PictureLimits pictureLimits;
};
// The run's own fetches; `cookieJar` (may be null) is the user's cookie store
// that its offer requests and item pages go with.
CopyServices DefaultCopyServices(const settings::ServiceSettings& service, net::CookieJar* cookieJar = nullptr);

// What a run is doing; the start and the finish move it forward, "停止" only
// from Running.
enum class RunPhase { Running, Finishing, Finished, Stopped };

// The state of one run, shared by its workers. A new run gets a new one, so
// the late workers of a stopped run never touch the next run's rows.
class RunContext {
 public:
  // `inputs.rows` are the rows to copy (every one with an ID).
  RunContext(ports::CopyView& view, LiveSettings& live, preset::CredentialPool pool, CopyServices services,
             CopyRunInputs inputs);

  ports::CopyView& View() { return m_view; }
  void Log(const ports::LogEvent& event) { m_view.AppendEvent(event); }
  // The live options and output path, read at the moment a step needs them.
  settings::CopyOptions Options() { return m_live.Options(); }
  std::string OutputPath() { return m_live.OutputPath(); }
  // Waits while paused; throws RunStopped when the run was stopped.
  void SafePoint() { control.SafePoint(); }

  const preset::CredentialPool& Pool() const { return m_pool; }
  const std::string& GatewayHost() const { return m_inputs.service.openApiGatewayHost; }
  const std::string& PictureFolder() const { return m_inputs.pictureFolder; }
  const std::vector<ports::ItemRow>& Rows() const { return m_inputs.rows; }
  int TotalRows() const { return static_cast<int>(m_inputs.rows.size()); }
  // The package layout, fixed for the whole run so that every row and the
  // header belong to one layout.
  settings::PackageType Type() const { return m_inputs.type; }

  // Where each offer is read, and the host of the marketplace's item pages.
  settings::OfferSource Source() const { return m_inputs.source; }
  const std::string& DetailHost() const { return m_inputs.service.marketDetailHost; }

  const CopyServices& Services() const { return m_services; }
  // An item page or a description script, over http or https only.
  net::FetchResult FetchPage(const std::string& url) const;
  // The reply's body; `tooLarge` tells whether it was dropped for its size.
  text::Bytes FetchOfferBody(const std::string& url, bool* tooLarge = nullptr) const;
  // A picture over http or https only; any other address reads as nothing.
  text::Bytes ReadPicture(const std::string& url) const;

  // Records one row in the journal and counts the copied item; throws when
  // the journal cannot take it, so that the item fails.
  void AppendPackageRow(const PackageRowPieces& row, std::size_t listRow);
  // Marks the rows an earlier run of this output already finished: they are
  // not fetched again and count as copied.
  void SetFinishedAtStart(std::vector<bool> finished);
  bool FinishedAtStart(std::size_t listRow) const {
    return listRow < m_finishedAtStart.size() && m_finishedAtStart[listRow];
  }
  // Counts a row the journal already held as copied and ended.
  void SkipFinishedRow(std::size_t listRow);
  // Counts the list row `listRow` as ended (copied when it reached the
  // journal, failed otherwise) and shows the progress, unless the run was
  // stopped meanwhile.
  void EndRow(std::size_t listRow);
  // Running -> Stopped; false when the run was no longer running. Under the
  // run's lock, so that no progress is shown once it returns true.
  bool StopIfRunning();
  // The progress as it stands now.
  ports::CopyProgress Totals();

  RunControl control;
  std::atomic<int> nextRow{0};
  std::atomic<int> finishedWorkers{0};
  std::atomic<RunPhase> phase{RunPhase::Running};
  std::atomic<int> liveWorkers{0};  // worker threads that have not yet returned
  // Set when the marketplace answered with its robot check: the workers
  // claim no further row, and the rows not claimed count as not tried.
  std::atomic<bool> takeNoFurtherItems{false};

  // The finished rows of the run, beside the package; open from the start
  // until the package is written or the last worker of a stopped run ends.
  RunJournal journal;
  std::string journalPath;
  // The picture folder was made for this run (by it or its caller): it goes
  // again when the run copies nothing and it is still empty.
  bool ownPictureFolder = false;

  // Guarded by lock.
  std::mutex lock;
  int copiedCount = 0;
  int endedCount = 0;            // rows that have ended, copied or failed
  int failedCount = 0;           // rows that have ended without a journal record
  std::vector<char> copiedRows;  // one flag per list row
  bool packageWritten = false;   // set when the run finished
  std::string writeError;        // why the package file could not be written
  bool nothingToWrite = false;   // the run finished without a single copied item

 private:
  ports::CopyView& m_view;
  LiveSettings& m_live;
  preset::CredentialPool m_pool;
  CopyServices m_services;
  CopyRunInputs m_inputs;
  std::vector<bool> m_finishedAtStart;  // set before the workers start
};

// The pictures of the current item fetched at once before its steps run; each
// step takes its answer here instead of downloading.
struct PicturesAhead {
  bool active = false;  // the item's pictures were fetched at once
  // Description pictures by address: the answers of the first round and of
  // the retry round, in job order (an address may occur more than once).
  std::map<std::string, std::deque<net::PictureResult>> first;
  std::map<std::string, std::deque<net::PictureResult>> retry;
  // Gallery pictures in order: the file name and the address, then the result.
  std::vector<std::pair<std::string, std::string>> gallery;
  std::vector<net::PictureResult> galleryResults;
  // The item's picture folder once it was made (or found) for this item.
  std::string madeFolder;
  // The description's picture addresses as the jobs found them, and the text
  // they were found in, so that the passes do not look for them again.
  std::optional<DescriptionAddresses> found;
  std::string_view foundIn;

  // The next answer for `address` of the round, if one was fetched.
  std::optional<net::PictureResult> Take(const std::string& address, bool retryRound);
};

// What one worker owns for its whole life.
struct WorkerContext {
  explicit WorkerContext(int workerNumber) : number(workerNumber) {}
  int number;                      // 1 to 5, in start order
  pathdoc::PathDocument document;  // the reply of the current item
  pathdoc::RegexMatcher pictureMatcher;
  pathdoc::RegexMatcher chineseMatcher;
  int credentialPos = 0;  // position of the credential used last
  int retryCount = 0;     // retries of the current item
  int lastRow = 0;        // row number of the last item claimed (0 = none)
  // Kept from one item to the next so that its connections stay open.
  std::unique_ptr<net::PictureBatch> pictureBatch;
  PicturesAhead ahead;           // the current item's pictures
  bool pictureNotSaved = false;  // a picture of the current item came but was not written
};

// An event of the item in list row `rowNumber` (1-based; 0: the row `worker`
// claimed last): its row, the run's rows, the offer. For a Note, Step or
// Problem, `detail` is the line after its time.
ports::LogEvent ItemEvent(const RunContext& run, const WorkerContext& worker, ports::LogKind kind,
                          std::string detail = {}, int rowNumber = 0);

// Fetches the current item's description pictures (when the options download
// them) and gallery pictures at once through the worker's batch, with the
// `fall` retries as a second round; nothing when the run reads pictures one at
// a time.
void FetchItemPictures(RunContext& run, WorkerContext& worker, const OfferRecord& record);

// The body of one worker thread: claims rows until none are left, then the
// fifth worker to finish writes the package.
void RunWorker(RunContext& run, WorkerContext& worker);

// Runs by the last worker to finish: links, file, list, completion window.
void FinishCopyRun(RunContext& run, WorkerContext& worker);

}  // namespace varnel::copy
