/*
 * Keeps a journal next to a package so that an interrupted copy run can be resumed. The journal is
 * a series of records, each a list of "<length>:<bytes>," fields. A head with the run's choices
 * comes first, then "given" records for the rows the run was handed, and an "item" record for each
 * copied offer holding its list row and package row. JournalReader and ScanJournal read a journal
 * back, JournalMismatch and RowsStillToCopy compare it with a new run, and RunJournal starts or
 * continues one and appends to it.
 */
#include "core/copy/RunJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <unistd.h>

#include "core/text/AtomicStream.h"

namespace varnel::copy {
namespace {

// Appended to the package path to name its journal; FindUnfinishedRuns strips it again to recover
// the package path.
constexpr std::string_view kJournalSuffix = ".part";
// The first field of every record: the head's names the file and its
// format, so that no other file is ever read as a journal.
constexpr std::string_view kHeadMark = "varnel copy journal";
// ReadHead refuses a head whose second field differs from this, reporting it as another format.
constexpr std::string_view kFormat = "1";
constexpr std::string_view kItemMark = "item";
constexpr std::string_view kGivenMark = "given";

// Records are lists of fields, each "<length>:<bytes>,", so that a field may
// hold any byte.
void PutField(std::string& out, std::string_view field) {
  // For example, "item" becomes "4:item," and an empty field becomes "0:,".
  out.append(std::to_string(field.size())).push_back(':');
  out.append(field).push_back(',');
}

// Where the content of the field at the start of `in` begins, and its length.
bool FieldBounds(std::string_view in, size_t& start, size_t& length) {
  const size_t colon = in.find(':');
  // The length must have at least one digit and no more than 20 before the colon.
  if (colon == 0 || colon == std::string_view::npos || colon > 20) return false;
  length = 0;
  for (char c : in.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  // The content and its closing comma must fit after the colon. For "3:abc,", the colon is at 1,
  // four bytes follow, and in[5] must be ','.
  if (in.size() - colon - 1 < length + 1 || in[colon + 1 + length] != ',') return false;
  start = colon + 1;
  return true;
}

bool TakeField(std::string_view& in, std::string& field) {
  size_t start = 0, length = 0;
  if (!FieldBounds(in, start, length)) return false;
  field.assign(in.substr(start, length));
  // Drops the prefix, the content and the comma, so `in` now starts at the next field.
  in.remove_prefix(start + length + 1);
  return true;
}

// True when the record's first field, which says what it records, is `mark`.
bool HasMark(std::string_view payload, std::string_view mark) {
  // Only the first field is taken, so a large record is never split into all its fields just to
  // learn its kind.
  std::string field;
  return TakeField(payload, field) && field == mark;
}

// Any malformed field fails the whole record, even after good ones. Empty input succeeds with no
// fields.
bool TakeFields(std::string_view in, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  while (!in.empty()) {
    if (!TakeField(in, field)) return false;
    fields.push_back(std::move(field));
  }
  return true;
}

// The journal's own words for the choices, apart from the options file's.
std::string TypeWord(settings::PackageType type) {
  // Unset, like any unlisted value, writes "0", which TypeOfWord reads back as Unset.
  switch (type) {
    case settings::PackageType::BusinessAssistant:
      return "4";
    case settings::PackageType::TaobaoAssistant:
      return "5";
    case settings::PackageType::Unset:
      break;
  }
  return "0";
}
settings::PackageType TypeOfWord(const std::string& word) {
  if (word == "4") return settings::PackageType::BusinessAssistant;
  if (word == "5") return settings::PackageType::TaobaoAssistant;
  return settings::PackageType::Unset;
}
std::string FallWord(settings::FallPolicy fall) {
  switch (fall) {
    case settings::FallPolicy::Delete:
      return "2";
    case settings::FallPolicy::RetryThenDelete:
      return "3";
    case settings::FallPolicy::Keep:
    case settings::FallPolicy::Unset:
      break;
  }
  // Keep and Unset both write "1", so a journal never records Unset. FallOfWord reads any unknown
  // word as Keep.
  return "1";
}
settings::FallPolicy FallOfWord(const std::string& word) {
  if (word == "2") return settings::FallPolicy::Delete;
  if (word == "3") return settings::FallPolicy::RetryThenDelete;
  return settings::FallPolicy::Keep;
}

// Gives 7 fields for the Api source with no list file, 8 when a list path is added, and 9 for any
// other source; ReadHead accepts exactly these counts.
std::string HeadRecord(const JournalHead& head) {
  std::string out;
  PutField(out, kHeadMark);
  PutField(out, kFormat);
  PutField(out, TypeWord(head.type));
  PutField(out, head.shape.download ? "1" : "0");
  PutField(out, head.shape.taobaoOnly ? "1" : "0");
  PutField(out, FallWord(head.shape.fall));
  PutField(out, head.shape.pictureFolder);
  // Fields added later, each only when it says something, so that the open
  // API's journals of a list that is no file keep the head they always had:
  // the list file (after its links; empty for none), then the offers' source.
  const bool otherSource = head.source != settings::OfferSource::Api;
  // Written even when empty if a source follows, so the source always lands in the ninth field.
  if (!head.listPath.empty() || otherSource) PutField(out, head.listPath);
  if (otherSource) PutField(out, settings::SourceWord(head.source));
  return out;
}

// Empty when `payload` is a head of this format; else why it is no journal.
std::string ReadHead(const std::string& payload, JournalHead& head) {
  std::vector<std::string> f;
  if (!TakeFields(payload, f) || f.empty() || f[0] != kHeadMark) return "not a copy journal";
  // The eighth and ninth fields are optional, matching what HeadRecord leaves out.
  if (f.size() < 7 || f.size() > 9 || f[1] != kFormat) return "a copy journal of another format";
  head.type = TypeOfWord(f[2]);
  head.shape.download = f[3] == "1";
  head.shape.taobaoOnly = f[4] == "1";
  head.shape.fall = FallOfWord(f[5]);
  head.shape.pictureFolder = f[6];
  head.listPath = f.size() >= 8 ? f[7] : std::string();
  // A head without a ninth field is read as the Api source, the one value HeadRecord omits.
  head.source = settings::OfferSource::Api;
  if (f.size() == 9) {
    const auto source = settings::SourceOfWord(f[8]);
    if (!source) return "a copy journal of another format";
    head.source = *source;
  }
  return {};
}

bool ReadItem(const std::string& payload, JournalEntry& entry) {
  std::vector<std::string> f;
  // An item has exactly six fields: the mark, the four list-row fields and the package row.
  if (!TakeFields(payload, f) || f.size() != 6 || f[0] != kItemMark) return false;
  entry.listRow = {std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4])};
  entry.packageRow = std::move(f[5]);
  return true;
}

// ReadItem taking the package row where it lies in `payload` (which it
// takes), not copied out of it.
bool TakeItem(std::string& payload, JournalEntry& entry) {
  // The five small fields are copied out. The sixth must end the payload exactly; it is then taken
  // by moving the payload itself, so the megabytes are not copied again.
  std::string_view in = payload;
  std::string f[5];
  for (std::string& field : f)
    if (!TakeField(in, field)) return false;
  size_t start = 0, length = 0;
  if (f[0] != kItemMark || !FieldBounds(in, start, length) || start + length + 1 != in.size()) return false;
  entry.listRow = {std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4])};
  // The package row's offset in payload: the bytes consumed by the five fields, plus its length
  // digits and colon.
  const size_t from = payload.size() - in.size() + start;
  entry.packageRow = std::move(payload);
  // Cutting the tail first drops the comma; the erase then removes the fields before the content.
  entry.packageRow.resize(from + length);
  entry.packageRow.erase(0, from);
  return true;
}

// A row the run was given: it tells a later run which rows were still to copy.
std::string GivenRecord(const ports::ItemRow& row) {
  // Five fields: the mark and the four fields of the row, the same order ReadItem uses for an
  // item's list row.
  std::string out;
  PutField(out, kGivenMark);
  PutField(out, row.name);
  PutField(out, row.price);
  PutField(out, row.address);
  PutField(out, row.offerId);
  return out;
}

bool ReadGiven(const std::string& payload, ports::ItemRow& row) {
  // An item's record holds a package row of megabytes: told by its mark.
  if (!HasMark(payload, kGivenMark)) return false;
  std::vector<std::string> f;
  // A record with the right mark but a wrong field count is still refused.
  if (!TakeFields(payload, f) || f.size() != 5 || f[0] != kGivenMark) return false;
  row = {std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4])};
  return true;
}

// The choices as the options page names them.
std::string TypeCaption(settings::PackageType type) {
  // Captions used in HeadMismatch's messages, so that the user sees the options page's wording.
  switch (type) {
    case settings::PackageType::BusinessAssistant:
      return "生成阿里巴巴商机助理数据包";
    case settings::PackageType::TaobaoAssistant:
      return "生成淘宝助理5.X数据";
    case settings::PackageType::Unset:
      break;
  }
  return "未设置";
}
std::string YesNo(bool value) { return value ? "是" : "否"; }
std::string FallCaption(settings::FallPolicy fall) {
  switch (fall) {
    case settings::FallPolicy::Delete:
      return "删除图片";
    case settings::FallPolicy::RetryThenDelete:
      return "重新下载 仍失败删除";
    case settings::FallPolicy::Keep:
    case settings::FallPolicy::Unset:
      break;
  }
  return "保持不变";
}

}  // namespace

// For example, "shop.csv" gives "shop.csv.part".
std::string JournalPath(const std::string& packagePath) { return packagePath + std::string(kJournalSuffix); }

JournalHead MakeJournalHead(const settings::CopyOptions& options, const std::string& pictureFolder,
                            const std::string& listPath, settings::OfferSource source) {
  JournalHead head;
  head.listPath = listPath;
  head.source = source;
  head.type = options.type;
  head.shape.download = options.download;
  // taobaoOnly and fall keep JournalHead's defaults when nothing is downloaded, so heads of such
  // runs never differ on them. An Unset fall is stored as Keep.
  if (options.download) {
    head.shape.taobaoOnly = options.taobao_only;
    head.shape.fall = options.fall == settings::FallPolicy::Unset ? settings::FallPolicy::Keep : options.fall;
  }
  head.shape.pictureFolder = pictureFolder;
  return head;
}

// Compares captions, not values, so Keep and Unset, which share a caption, never count as a
// difference. The result is empty when everything matches; otherwise the reasons are joined by
// full-width semicolons.
std::string HeadMismatch(const JournalHead& found, const JournalHead& wanted) {
  std::vector<std::string> reasons;
  auto differs = [&](const char* caption, const std::string& was, const std::string& now) {
    if (was != now) reasons.push_back(std::string(caption) + "：未完成的采集为“" + was + "”，现在为“" + now + "”");
  };
  differs("生成选项", TypeCaption(found.type), TypeCaption(wanted.type));
  differs("下载描述图片", YesNo(found.shape.download), YesNo(wanted.shape.download));
  differs("只下载淘宝空间图片", YesNo(found.shape.taobaoOnly), YesNo(wanted.shape.taobaoOnly));
  differs("描述图片下载失败处理方式", FallCaption(found.shape.fall), FallCaption(wanted.shape.fall));
  differs("图片文件夹", found.shape.pictureFolder, wanted.shape.pictureFolder);
  // Compared only when both runs name a list file; otherwise the rows are compared through
  // ListMismatch.
  if (!found.listPath.empty() && !wanted.listPath.empty()) differs("列表文件", found.listPath, wanted.listPath);
  differs("数据来源", settings::SourceCaption(found.source), settings::SourceCaption(wanted.source));
  std::string text;
  for (const std::string& reason : reasons) text += (text.empty() ? "" : "；") + reason;
  return text;
}

// --- reading ---

bool JournalReader::Open(const std::string& path, std::string* error) {
  // Resets everything first, so one reader can be opened again.
  m_stoppedEarly = false;
  m_head = {};
  m_given.clear();
  if (!m_file.Open(path, error)) return false;
  std::string payload;
  // Kept when the file holds no first record at all.
  std::string problem = "empty";
  if (m_file.Next(payload)) problem = ReadHead(payload, m_head);
  if (!problem.empty()) {
    if (error) *error = path + ": " + problem;
    return false;
  }
  return true;
}

bool JournalReader::Next(JournalEntry& entry) {
  if (m_stoppedEarly) return false;
  std::string payload;
  ports::ItemRow given;
  do {
    if (!m_file.Next(payload)) {
      // At the end of the records, whether reading stopped early is the file's verdict, for
      // example on a torn tail.
      m_stoppedEarly = m_file.StoppedEarly();
      return false;
    }
  } while (ReadGiven(payload, given) && (m_given.push_back(std::move(given)), true));
  if (!TakeItem(payload, entry)) {
    // A record that is not an item ends reading for good, and DroppedBytes then counts from there.
    m_stoppedEarly = true;
    return false;
  }
  return true;
}

std::uint64_t JournalReader::DroppedBytes() const {
  return m_stoppedEarly ? m_file.FileBytes() - m_file.ValidBytes() : 0;
}

JournalScan ScanJournal(const std::string& path) {
  JournalScan scan;
  JournalReader reader;
  if (!reader.Open(path, &scan.error)) {
    // A missing journal is Absent with its error cleared. Any other failure to open is Unreadable,
    // and its message is kept.
    scan.state = reader.Missing() ? JournalScan::State::Absent : JournalScan::State::Unreadable;
    scan.fileError = reader.CouldNotOpen();
    if (reader.Missing()) scan.error.clear();
    return scan;
  }
  scan.state = JournalScan::State::Readable;
  scan.head = reader.Head();
  JournalEntry entry;
  while (reader.Next(entry)) scan.finished.push_back(std::move(entry.listRow));
  scan.given = reader.Given();
  scan.droppedBytes = reader.DroppedBytes();
  return scan;
}

// Two passes. First, exact whole-row matches: each list row is claimed at most once, so two
// identical journal rows mark two list rows. Then each unmatched journal row claims the first
// unclaimed list row with its offerId. Example: a journalled row whose price has since changed
// misses in the first pass and marks its offer in the second.
std::vector<bool> FinishedListRows(const std::vector<ports::ItemRow>& list,
                                   const std::vector<ports::ItemRow>& journalled) {
  std::vector<bool> finished(list.size(), false);
  std::vector<const ports::ItemRow*> unmatched;
  for (const ports::ItemRow& row : journalled) {
    auto same = std::find_if(list.begin(), list.end(), [&](const ports::ItemRow& listRow) {
      // The index comes from pointer arithmetic over the vector's contiguous storage.
      return !finished[static_cast<size_t>(&listRow - list.data())] && listRow == row;
    });
    if (same != list.end())
      finished[static_cast<size_t>(same - list.begin())] = true;
    else
      unmatched.push_back(&row);
  }
  // Rows whose name, price or address changed since are the same offers.
  for (const ports::ItemRow* row : unmatched) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (!finished[i] && list[i].offerId == row->offerId) {
        finished[i] = true;
        break;
      }
    }
  }
  return finished;
}

std::vector<ports::ItemRow> RowsStillToCopy(const JournalScan& scan) {
  // Given rows not matched by any finished item, kept in their given order.
  const std::vector<bool> finished = FinishedListRows(scan.given, scan.finished);
  std::vector<ports::ItemRow> rows;
  for (std::size_t i = 0; i < scan.given.size(); ++i)
    if (!finished[i]) rows.push_back(scan.given[i]);
  return rows;
}

std::string ListMismatch(const JournalScan& scan, const std::vector<ports::ItemRow>& rows) {
  // A journal without given rows gives nothing to compare against, so no mismatch is reported.
  if (scan.given.empty()) return {};
  std::unordered_set<std::string> known;
  for (const ports::ItemRow& row : scan.given) known.insert(row.offerId);
  for (const ports::ItemRow& row : scan.finished) known.insert(row.offerId);
  std::size_t foreign = 0;
  const std::string* first = nullptr;
  for (const ports::ItemRow& row : rows) {
    // Rows without an offerId are never counted. The message gives the count and names the first
    // foreign offerId.
    if (row.offerId.empty() || known.count(row.offerId)) continue;
    if (!first) first = &row.offerId;
    ++foreign;
  }
  if (foreign == 0) return {};
  return "列表：现在的列表有 " + std::to_string(foreign) + " 个宝贝不在未完成的采集中（如 " + *first + "）";
}

std::string JournalMismatch(const JournalScan& scan, const JournalHead& wanted,
                            const std::vector<ports::ItemRow>& rows) {
  std::string reason = HeadMismatch(scan.head, wanted);
  // When both runs name a list file, the path comparison in HeadMismatch stands in for comparing
  // rows.
  if (!scan.head.listPath.empty() && !wanted.listPath.empty()) return reason;
  const std::string list = ListMismatch(scan, rows);
  if (!list.empty()) reason += (reason.empty() ? "" : "；") + list;
  return reason;
}

// --- writing ---

text::WriteResult RunJournal::Start(const std::string& path, const JournalHead& head) {
  m_items = 0;
  // The head is the file's first record; m_items counts the items appended from here on.
  return m_file.Create(path, HeadRecord(head));
}

// Reopen shows each record to the callback in order. The first record must be a head of this
// format matching `head`, or the file is refused with the reason. Given records and items are
// kept, and the first record that is neither returns CutHere. m_items and `finished` are filled
// only when the reopen succeeds.
text::WriteResult RunJournal::Continue(const std::string& path, const JournalHead& head,
                                       std::vector<ports::ItemRow>* finished) {
  m_items = 0;
  if (finished) finished->clear();
  bool first = true;
  int items = 0;
  std::vector<ports::ItemRow> rows;
  using Verdict = text::RecordFileWriter::Verdict;
  const text::WriteResult opened =
      m_file.Reopen(path, [&](const std::string& payload, std::string& refusal) -> Verdict {
        if (first) {
          first = false;
          JournalHead found;
          refusal = ReadHead(payload, found);
          if (!refusal.empty()) {
            refusal = path + ": " + refusal;
            return Verdict::Refuse;
          }
          // A head of this format that differs from the wanted one is refused with HeadMismatch's
          // reasons.
          refusal = HeadMismatch(found, head);
          return refusal.empty() ? Verdict::Keep : Verdict::Refuse;
        }
        ports::ItemRow given;
        if (ReadGiven(payload, given)) return Verdict::Keep;
        // A record that is no item ends what is kept, as it ends reading.
        JournalEntry entry;
        if (!ReadItem(payload, entry)) return Verdict::CutHere;
        ++items;
        rows.push_back(std::move(entry.listRow));
        return Verdict::Keep;
      });
  if (!opened) return opened;
  m_items = items;
  if (finished) *finished = std::move(rows);
  return opened;
}

text::WriteResult RunJournal::Append(const ports::ItemRow& listRow, std::string_view packageRow) {
  // The whole row goes in as the first piece; the other two are empty.
  return Append(listRow, packageRow, {}, {});
}

text::WriteResult RunJournal::Append(const ports::ItemRow& listRow, std::string_view rowHead,
                                     std::string_view rowMiddle, std::string_view rowTail) {
  // The package row, the large field, goes to the file from where its pieces
  // lie.
  const size_t rowSize = rowHead.size() + rowMiddle.size() + rowTail.size();
  std::string fields;
  fields.reserve(listRow.name.size() + listRow.address.size() + 64);
  PutField(fields, kItemMark);
  PutField(fields, listRow.name);
  PutField(fields, listRow.price);
  PutField(fields, listRow.address);
  PutField(fields, listRow.offerId);
  // The last field is written by hand: its length here, its content as three pieces and the comma
  // as the last piece. This gives the same bytes as PutField of the joined row.
  fields.append(std::to_string(rowSize)).push_back(':');
  text::WriteResult written = m_file.Append({fields, rowHead, rowMiddle, rowTail, ","});
  // m_items counts only appends that succeeded.
  if (written) ++m_items;
  return written;
}

text::WriteResult RunJournal::AppendGiven(const std::vector<ports::ItemRow>& rows) {
  // Stops at the first failure; rows before it are already appended.
  for (const ports::ItemRow& row : rows)
    if (text::WriteResult written = m_file.Append(GivenRecord(row)); !written) return written;
  return text::WriteResult{true, {}};
}

text::WriteResult RunJournal::Flush() { return m_file.Flush(); }

text::WriteResult RunJournal::FlushProblem() { return m_file.FlushProblem(); }

text::WriteResult RunJournal::Close() { return m_file.Close(); }

void RunJournal::CloseForRemoval() { m_file.CloseUnflushed(); }

text::WriteResult RemoveJournal(const std::string& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return text::WriteResult{false, "cannot remove " + path + ": " + std::strerror(errno)};
  // The folder of the path is synced after the unlink.
  text::SyncFolderOf(path);
  return text::WriteResult{true, {}};
}

// Collects the temporary files of the package and of its journal, then those in the picture folder
// and in each folder directly inside it. A picture folder that cannot be listed adds nothing.
std::vector<std::string> RunTemporaryFiles(const std::string& packagePath, const std::string& pictureFolder) {
  std::vector<std::string> files = text::TemporaryFilesOf(packagePath);
  for (std::string& file : text::TemporaryFilesOf(JournalPath(packagePath))) files.push_back(std::move(file));
  if (pictureFolder.empty()) return files;
  for (std::string& file : text::TemporaryFilesIn(pictureFolder)) files.push_back(std::move(file));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(pictureFolder, ec)) {
    std::error_code kind;
    // Item folders only: a link to a folder elsewhere is not this run's.
    if (entry.symlink_status(kind).type() != std::filesystem::file_type::directory) continue;
    for (std::string& file : text::TemporaryFilesIn(entry.path().string())) files.push_back(std::move(file));
  }
  return files;
}

text::WriteResult RemoveRunTemporaryFiles(const std::string& packagePath, const std::string& pictureFolder,
                                          int* removed) {
  text::WriteResult result{true, {}};
  int count = 0;
  for (const std::string& file : RunTemporaryFiles(packagePath, pictureFolder)) {
    // Missing files count as removed. Only the first failure is reported, but every later file is
    // still tried.
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) {
      ++count;
    } else if (result) {
      result = text::WriteResult{false, "cannot remove " + file + ": " + std::strerror(errno)};
    }
  }
  if (removed) *removed = count;
  return result;
}

std::vector<UnfinishedRun> FindUnfinishedRuns(const std::string& folder) {
  std::vector<UnfinishedRun> runs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    // Takes names ending in ".part" with at least one character before the suffix.
    if (name.size() <= kJournalSuffix.size() ||
        name.compare(name.size() - kJournalSuffix.size(), kJournalSuffix.size(), kJournalSuffix) != 0)
      continue;
    JournalReader reader;
    // Only files whose first record is a head of this format are listed.
    if (!reader.Open(path)) continue;
    runs.push_back({path.substr(0, path.size() - kJournalSuffix.size()), path, reader.Head()});
  }
  // Sorted by package path so the list order does not depend on the directory's order.
  std::sort(runs.begin(), runs.end(),
            [](const UnfinishedRun& a, const UnfinishedRun& b) { return a.packagePath < b.packagePath; });
  return runs;
}

}  // namespace varnel::copy
