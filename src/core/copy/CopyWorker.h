#pragma once
// The state one copy run shares between its five workers, and what each worker
// owns for its whole life.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "preset/CredentialPool.h"
#include "copy/CopyHost.h"
#include "copy/RunControl.h"
#include "ports/ItemRow.h"
#include "pathdoc/PathDocument.h"
#include "pathdoc/RegexMatcher.h"
#include "settings/ServiceSettings.h"
#include "text/Gbk.h"

namespace varnel::copy {

// The outside fetches of a run. By default the offer request is a
// TimedRequest of the address alone and a picture is read with HttpReadFile,
// both limited to RequestTimeLimit and capped at MaxOfferBytes and
// MaxPictureBytes of the service settings; tests may put other fetchers in
// their place.
struct CopyServices {
  std::function<text::Bytes(const std::string& url)> fetchOffer;
  std::function<text::Bytes(const std::string& url)> readPicture;
};
CopyServices DefaultCopyServices(const settings::ServiceSettings& service);

// What a run is doing; the start and the finish move it forward, "停止" only
// from Running.
enum class RunPhase { Running, Finishing, Finished, Stopped };

// The state of one run, shared by its workers. A new run gets a new one, so
// the late workers of a stopped run never touch the next run's rows.
class RunContext {
 public:
  RunContext(CopyHost& host, preset::CredentialPool pool, CopyServices services, std::string gatewayHost,
             std::string pictureFolder, std::vector<ports::ItemRow> rows, settings::PackageType type);

  CopyHost& Host() { return m_host; }
  void Log(const std::string& line) { m_host.AppendLog(line); }
  settings::CopyOptions Options() { return m_host.LiveCopyOptions(); }
  // Waits while paused; throws RunStopped when the run was stopped.
  void SafePoint() { control.SafePoint(); }

  const preset::CredentialPool& Pool() const { return m_pool; }
  const std::string& GatewayHost() const { return m_gatewayHost; }
  const std::string& PictureFolder() const { return m_pictureFolder; }
  const std::vector<ports::ItemRow>& Rows() const { return m_rows; }
  int TotalRows() const { return static_cast<int>(m_rows.size()); }
  // The package layout, fixed for the whole run so that every row and the
  // header belong to one layout.
  settings::PackageType Type() const { return m_type; }

  text::Bytes FetchOfferBody(const std::string& url) const;
  // A picture over http or https only; any other address reads as nothing.
  text::Bytes ReadPicture(const std::string& url) const;

  // Appends one row and counts the copied item, together under the run's lock.
  void AppendPackageRow(const std::string& row, std::size_t listRow);

  RunControl control;
  std::atomic<int> nextRow{0};
  std::atomic<int> finishedWorkers{0};
  std::atomic<RunPhase> phase{RunPhase::Running};
  std::atomic<int> liveWorkers{0};  // worker threads that have not yet returned

  // Guarded by lock.
  std::mutex lock;
  std::string packageRows;
  int copiedCount = 0;
  std::vector<char> copiedRows;  // one flag per list row
  bool packageWritten = false;   // set when the run finished
  std::string writeError;        // why the package file could not be written

 private:
  CopyHost& m_host;
  preset::CredentialPool m_pool;
  CopyServices m_services;
  std::string m_gatewayHost;
  std::string m_pictureFolder;
  std::vector<ports::ItemRow> m_rows;
  settings::PackageType m_type;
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
};

// The body of one worker thread: claims rows until none are left, then the
// fifth worker to finish writes the package.
void RunWorker(RunContext& run, WorkerContext& worker);

// Runs by the last worker to finish: links, file, list, completion window.
void FinishCopyRun(RunContext& run, WorkerContext& worker);

}  // namespace varnel::copy
