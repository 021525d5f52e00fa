// varnel-cli copy: a copy run over a list file, without a window. The log
// lines go to standard output as the program words them; the rows that were
// not copied stay in the list file.
//
// The list may be shared: a collection can append to it while the copy runs.
// So the copy holds the list's run lock for its whole run (a second copy of
// the same list refuses at once instead of copying the same rows again),
// reads the rows under the list's lock, and at its end takes away, again
// under that lock, exactly the rows it copied and the rows without an ID it
// set aside; whatever was added meanwhile stays.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>

#include "preset/CredentialPool.h"
#include "cli/CliContext.h"
#include "copy/CopyRun.h"
#include "itemlist/SharedListFile.h"
#include "ports/ConsoleLog.h"
#include "ports/CopyView.h"
#include "settings/CopyOptions.h"
#include "settings/OutputLocation.h"
#include "settings/ServiceSettings.h"
#include "text/TextRoutines.h"

namespace varnel::cli {
namespace {

constexpr const char* kCopyUsage =
    "usage: varnel-cli [--run-dir DIR] copy [--list FILE] [--out PATH] [--fresh] [--source api|page|auto]\n";

// The window's part of a run on a terminal: log lines on standard output,
// messages on standard error, and the rows the run takes out of the list kept
// for the list file.
class CliCopyView : public ports::CopyView {
 public:
  explicit CliCopyView(std::vector<ports::ItemRow> rows) : m_rows(std::move(rows)) {}

  void AppendLog(const std::string& line) override { m_log.AppendLog(line); }
  void ShowMessage(const std::string& text, const std::string& title) override {
    std::lock_guard lock(m_mutex);
    m_log.Flush();  // the lines before the message come before it
    std::cerr << title << " " << text << std::endl;
  }
  void RemoveRows(const std::vector<std::size_t>& rows) override {
    std::lock_guard lock(m_mutex);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      if (*it >= m_rows.size()) continue;
      m_removed.push_back(m_rows[*it]);
      m_rows.erase(m_rows.begin() + static_cast<long>(*it));
    }
  }
  void MarkRowCopied(std::size_t) override {}
  void SetControls(ports::CopyControls) override {}
  void SetPauseCaption(const std::string&) override {}
  void ShowProgress(const ports::CopyProgress&) override {}
  void ShowCompletion(const ports::CopyTotals& totals) override {
    m_log.WriteBlock("复制已经完成：\n下载总数： " + std::to_string(totals.totalRows) + "\n成功下载： " +
                     std::to_string(totals.copiedCount) + "\n下载失败： " + std::to_string(totals.failedCount) + "\n" +
                     (totals.untriedCount > 0 ? "未尝试： " + std::to_string(totals.untriedCount) + "\n" : ""));
  }

  // The rows the run took out of the list: those without an ID at its start,
  // then those it copied.
  std::vector<ports::ItemRow> RemovedRows() {
    std::lock_guard lock(m_mutex);
    return m_removed;
  }

 private:
  ports::ConsoleLog m_log{std::cout, ports::ConsoleLog::LineEnd::Newline, ports::ConsoleLog::Flushing::Batched};
  std::mutex m_mutex;
  std::vector<ports::ItemRow> m_rows;  // the list as the run's removals leave it
  std::vector<ports::ItemRow> m_removed;
};

// Why the list file cannot be a list (missing, a folder); empty when it can.
std::string ListFileProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  return {};
}

int InputProblem(const std::string& message) {
  std::cerr << "varnel-cli: " << message << "\n";
  return 1;
}

}  // namespace

int RunCopyCommand(const CliContext& context, const std::vector<std::string>& args) {
  std::string listFile = context.runDir + "/items.txt";
  std::string outPath;
  bool fresh = false;
  std::optional<settings::OfferSource> source;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--fresh") {
      fresh = true;
    } else if (args[i] == "--source" && i + 1 < args.size() && settings::SourceOfWord(args[i + 1])) {
      source = settings::SourceOfWord(args[++i]);
    } else if ((args[i] == "--list" || args[i] == "--out") && i + 1 < args.size()) {
      (args[i] == "--list" ? listFile : outPath) = args[i + 1];
      ++i;
    } else {
      std::cerr << kCopyUsage;
      return 2;
    }
  }

  const settings::ServiceSettings& service = context.service;

  // The run lock comes before the rows are read: rows read while another
  // copy still runs would be copied a second time.
  if (const std::string problem = ListFileProblem(listFile); !problem.empty())
    return InputProblem("cannot read the list " + listFile + ": " + problem);
  const itemlist::FileLock runLock = itemlist::LockListForCopyRun(listFile);
  if (!runLock) return InputProblem(runLock.Error());
  std::vector<ports::ItemRow> rows;
  std::vector<itemlist::UnfitRow> unfit;
  std::string error;
  if (!itemlist::ReadSharedList(listFile, rows, &error, &unfit))
    return InputProblem("cannot read the list " + listFile + ": " + error);
  for (const itemlist::UnfitRow& row : unfit)
    std::cout << text::LogTimestamp() << "  列表中的宝贝不复制，" << row.problem << "：" << row.name << '\n';
  if (rows.empty()) return InputProblem("the list " + listFile + " holds no items");

  // The package path, made absolute so that the picture addresses written into
  // descriptions are whole file addresses. Without one, any run of the run
  // directory that did not finish is named, with how to continue it.
  if (outPath.empty()) {
    for (const copy::UnfinishedRun& unfinished : copy::FindUnfinishedRuns(context.runDir))
      std::cerr << "an unfinished copy run left " << unfinished.journalPath
                << "; continue it with: varnel-cli copy --out " << unfinished.packagePath
                << " (or add --fresh to start it afresh)\n";
    outPath = settings::DefaultOutputPath(context.runDir);
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(outPath, ec);
  if (!ec) outPath = absolute.lexically_normal().string();
  const settings::OutputLocation location = settings::DeriveOutputNames(outPath);
  if (location.baseName.empty()) return InputProblem("请检查文件名是否正确！ (" + outPath + ")");

  // Without a window the options are what the file says; a link choice the
  // file does not name is no choice, which a run treats as replacement.
  const settings::StoredOptions stored = settings::LoadOptions(settings::OptionsFilePath(context.runDir));
  const settings::CopyOptions options = settings::CurrentCopyOptions(stored, settings::HeldAfterLoad({}, stored));

  std::string presetProblem;
  const preset::CredentialPool pool =
      preset::LoadCredentialPool(service.serviceBaseUrl, service.credentialShift, &presetProblem);
  if (pool.Empty()) {
    if (!presetProblem.empty()) InputProblem(presetProblem);
    return InputProblem("预定信息 加载失败，请重新启动--");
  }

  copy::CopyRunInputs inputs;
  inputs.rows = rows;
  inputs.pictureFolder = location.directory + location.baseName;
  inputs.type = options.type;
  inputs.service = service;
  inputs.source = source.value_or(stored.source);
  inputs.freshJournal = fresh;
  CliCopyView view(std::move(rows));
  copy::SettingsSnapshot live(options, outPath);
  copy::CopyRun run(view, live, pool);
  if (!run.StartCopyRun(std::move(inputs))) return 1;  // the message went to stderr
  run.WaitForWorkers();

  const copy::CopyOutcome outcome = run.LastOutcome();
  if (outcome.nothingToWrite) return 0;   // no item copied: logged, any existing package kept
  if (!outcome.packageWritten) return 1;  // logged and told on stderr; the list is unchanged
  if (text::WriteResult written = itemlist::RemoveFromSharedList(listFile, view.RemovedRows()); !written)
    return InputProblem("the package is written, but the copied rows are still in the list " + listFile + ": " +
                        written.error);
  return 0;
}

}  // namespace varnel::cli
