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

#include "core/preset/CredentialPool.h"
#include "cli/CliContext.h"
#include "cli/CliLog.h"
#include "core/copy/CopyRun.h"
#include "core/itemlist/SharedListFile.h"
#include "core/ports/ConsoleLog.h"
#include "core/ports/CopyView.h"
#include "core/settings/CopyOptions.h"
#include "core/settings/OutputLocation.h"
#include "core/settings/ServiceSettings.h"
#include "core/text/TextRoutines.h"

namespace varnel::cli {
namespace {

constexpr const char* kCopyUsage =
    "usage: varnel-cli [--run-dir DIR] copy [--list FILE] [--out PATH] [--fresh] [--source api|page|auto] "
    "[--json]\n";

// The window's part of a run on a terminal: log lines (or JSON events) on
// standard output, messages on standard error, and the rows the run takes out
// of the list kept for the list file.
class CliCopyView : public ports::CopyView {
 public:
  CliCopyView(std::vector<ports::ItemRow> rows, CliLog::Format format)
      : m_log(std::cout, format, ports::ConsoleLog::LineEnd::Newline, ports::ConsoleLog::Flushing::Batched),
        m_rows(std::move(rows)) {}

  void AppendLog(const std::string& line) override { m_log.AppendLog(line); }
  void AppendEvent(const ports::LogEvent& event) override { m_log.AppendEvent(event); }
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
  void ShowCompletion(const ports::CopyTotals& totals) override { m_log.WriteCompletion(totals); }

  // The rows the run took out of the list: those without an ID at its start,
  // then those it copied.
  std::vector<ports::ItemRow> RemovedRows() {
    std::lock_guard lock(m_mutex);
    return m_removed;
  }

 private:
  CliLog m_log;
  std::mutex m_mutex;
  std::vector<ports::ItemRow> m_rows;  // the list as the run's removals leave it
  std::vector<ports::ItemRow> m_removed;
};

// `path` with every link and "." or ".." followed as far as it exists.
std::string RealPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : real.string();
}

// Why the package may not be written at `outPath`: it (or its journal) would
// be written over the list file the run reads, or over one of the list's lock
// files. Empty when it may.
std::string OutputOverList(const std::string& outPath, const std::string& listFile) {
  const std::string out = RealPath(outPath);
  const std::string journal = RealPath(copy::JournalPath(outPath));
  const std::string list = RealPath(listFile);
  if (out == list || journal == list) return "the package " + outPath + " would replace the list " + listFile;
  for (const std::string& lock : {itemlist::ListChangeLockPath(listFile), itemlist::CopyRunLockPath(listFile)})
    if (out == RealPath(lock) || journal == RealPath(lock))
      return "the package " + outPath + " would replace the list's lock file " + lock;
  return {};
}

int InputProblem(const std::string& message) {
  std::cerr << "varnel-cli: " << message << "\n";
  return 1;
}

// What the command line asks of a copy.
struct CopyArguments {
  std::string listFile;
  std::string outPath;  // empty: a default name in the run directory
  bool fresh = false;
  CliLog::Format format = CliLog::Format::Text;
  std::optional<settings::OfferSource> source;
};

// Reads the arguments into `out`; the exit status when the command ends here
// (help shown, or a usage error told).
std::optional<int> ReadCopyArguments(const std::vector<std::string>& args, CopyArguments& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--fresh") {
      out.fresh = true;
    } else if (args[i] == "--json") {
      out.format = CliLog::Format::Json;
    } else if (args[i] == "--source" && i + 1 < args.size() && settings::SourceOfWord(args[i + 1])) {
      out.source = settings::SourceOfWord(args[++i]);
    } else if ((args[i] == "--list" || args[i] == "--out") && i + 1 < args.size()) {
      (args[i] == "--list" ? out.listFile : out.outPath) = args[i + 1];
      ++i;
    } else if (IsHelpArgument(args[i])) {
      std::cout << kCopyUsage;
      return 0;
    } else if (args[i] == "--source") {
      return UsageError(i + 1 < args.size() ? "unknown source " + args[i + 1] + ": it is api, page or auto"
                                            : "--source needs a value: api, page or auto",
                        kCopyUsage);
    } else if (args[i] == "--list" || args[i] == "--out") {
      return UsageError(
          args[i] + (args[i] == "--list" ? " needs a value: the list file" : " needs a value: the package path"),
          kCopyUsage);
    } else {
      return UsageError((args[i].rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + args[i],
                        kCopyUsage);
    }
  }
  return std::nullopt;
}

// Takes the list's run lock and reads its rows into `rows`, logging the rows
// that cannot be copied; the exit status when the copy cannot go on. The run
// lock comes before the rows are read: rows read while another copy still
// runs would be copied a second time. Nothing is made beside a list that is
// no regular file (a device, a folder): not even its lock files.
std::optional<int> LockAndReadList(const CopyArguments& arguments, itemlist::FileLock& runLock,
                                   std::vector<ports::ItemRow>& rows) {
  const std::string& listFile = arguments.listFile;
  if (const std::string problem = itemlist::ListPathProblem(listFile, false); !problem.empty())
    return InputProblem("cannot read the list " + listFile + ": " + problem);
  if (!arguments.outPath.empty())
    if (const std::string problem = OutputOverList(arguments.outPath, listFile); !problem.empty())
      return InputProblem(problem + "; choose another --out");
  runLock = itemlist::LockListForCopyRun(listFile);
  if (!runLock) return InputProblem(runLock.Error());
  std::vector<itemlist::UnfitRow> unfit;
  std::string error;
  if (!itemlist::ReadSharedList(listFile, rows, &error, &unfit))
    return InputProblem("cannot read the list " + listFile + ": " + error);
  for (const itemlist::UnfitRow& row : unfit) {
    const ports::LogEvent left =
        ports::WordsNow("  列表中的宝贝不复制，" + row.problem + "：" + row.name, ports::LogKind::Problem);
    std::cout << (arguments.format == CliLog::Format::Json ? EventJson(left) : left.time + left.detail) << '\n';
  }
  if (rows.empty()) return InputProblem("the list " + listFile + " holds no items");
  return std::nullopt;
}

// The package path given, made absolute so that the picture addresses written
// into descriptions are whole file addresses; the exit status when it names no
// file. Without one, any run of the run directory that did not finish is
// named, with how to continue it.
std::optional<int> CheckPackagePath(const CliContext& context, std::string& outPath) {
  if (outPath.empty()) {
    for (const copy::UnfinishedRun& unfinished : copy::FindUnfinishedRuns(context.runDir))
      std::cerr << "an unfinished copy run left " << unfinished.journalPath
                << "; continue it with: varnel-cli copy --out " << unfinished.packagePath
                << " (or add --fresh to start it afresh)\n";
    return std::nullopt;
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(outPath, ec);
  if (!ec) outPath = absolute.lexically_normal().string();
  if (settings::DeriveOutputNames(outPath).baseName.empty())
    return InputProblem("请检查文件名是否正确！ (" + outPath + ")");
  return std::nullopt;
}

}  // namespace

int RunCopyCommand(const CliContext& context, const std::vector<std::string>& args) {
  CopyArguments arguments;
  arguments.listFile = context.runDir + "/items.txt";
  if (const std::optional<int> status = ReadCopyArguments(args, arguments)) return *status;
  const settings::ServiceSettings& service = context.service;

  itemlist::FileLock runLock;
  std::vector<ports::ItemRow> rows;
  if (const std::optional<int> status = LockAndReadList(arguments, runLock, rows)) return *status;
  const std::string& listFile = arguments.listFile;
  std::string outPath = arguments.outPath;
  const bool defaultName = outPath.empty();
  if (const std::optional<int> status = CheckPackagePath(context, outPath)) return *status;

  // Without a window the options are what the file says; a link choice the
  // file does not name is no choice, which a run treats as replacement.
  std::string optionsWarning;
  const settings::StoredOptions stored =
      settings::LoadOptions(settings::OptionsFilePath(context.runDir), &optionsWarning);
  if (!optionsWarning.empty()) std::cerr << "varnel-cli: " << optionsWarning << "\n";
  const settings::CopyOptions options = settings::CurrentCopyOptions(stored, settings::HeldAfterLoad({}, stored));

  std::string presetProblem;
  const preset::CredentialPool pool = preset::LoadCredentialPool(
      service.serviceBaseUrl, service.credentialShift, settings::ServiceSettingsPath(context.runDir), &presetProblem);
  if (pool.Empty()) return InputProblem(preset::PresetFailureMessage(presetProblem));
  // A default name is claimed for this run alone, as the window does, so two
  // runs that start in the same second never write one package.
  bool claimed = false;
  if (defaultName) outPath = settings::ClaimFreshDefaultOutputPath(context.runDir, &claimed);
  const settings::OutputLocation location = settings::DeriveOutputNames(outPath);

  copy::CopyRunInputs inputs;
  inputs.rows = rows;
  inputs.pictureFolder = location.directory + location.baseName;
  inputs.type = options.type;
  inputs.service = service;
  inputs.cookieJar = context.cookieJar;
  inputs.source = arguments.source.value_or(stored.source);
  inputs.freshJournal = arguments.fresh;
  inputs.listPath = RealPath(listFile);
  inputs.pictureFolderClaimed = claimed;
  CliCopyView view(std::move(rows), arguments.format);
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
