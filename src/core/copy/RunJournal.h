#pragma once
// The journal of a copy run: a file beside the package ("<package>.part")
// that receives each finished item's package row as soon as the item is done,
// so that a run holds no more rows in memory than the items in flight, and a
// run that is stopped, killed or crashes loses no finished item: the next run
// of that output continues it.
//
// Its head records the package type and the row shape: the options a worker
// reads while it builds a row (download, taobao_only, fall) and the picture
// folder the row's pictures went to. A journal made under another head is not
// continued. The link options (qcl, qcllr) are no part of it: they are read
// when the package is assembled, and applied then.
//
// Each item's record holds the list row it came from (name, price, address,
// offer ID), enough to find that row again in a list that changed since, and
// its package row as built, before the link treatment. Records of the rows a
// run was given come between them, so that a later run (after a restart, with
// an empty list) can put the rows still to copy back into the list.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/ItemRow.h"
#include "core/settings/CopyOptions.h"
#include "core/text/AtomicFile.h"
#include "core/text/RecordFile.h"

namespace varnel::copy {

// "<package>.part": where the journal of the package at `packagePath` lives.
std::string JournalPath(const std::string& packagePath);

// What shapes a row besides the offer itself.
struct RowShape {
  bool download = false;                                   // description pictures localised
  bool taobaoOnly = false;                                 // only those on Taobao's picture space (with download)
  settings::FallPolicy fall = settings::FallPolicy::Keep;  // empty downloads (with download)
  std::string pictureFolder;
  bool operator==(const RowShape&) const = default;
};

struct JournalHead {
  settings::PackageType type = settings::PackageType::Unset;  // the package layout
  RowShape shape;
  // The list file the run copies (after its links); empty when the list is
  // no file, or in a journal written before lists were recorded. Two list
  // paths are compared only when both are known.
  std::string listPath;
  // Where the offers were read: rows of the item page and of the open API
  // differ, so a run does not continue under another source.
  settings::OfferSource source = settings::OfferSource::Api;
  bool operator==(const JournalHead&) const = default;
};

// The head a run with these options and this picture folder writes. Options
// that cannot change a row are left out (taobao_only and fall without
// download; no fall loaded counts as Keep, as the workers treat it), so a
// change of them alone does not refuse a journal.
JournalHead MakeJournalHead(const settings::CopyOptions& options, const std::string& pictureFolder,
                            const std::string& listPath = {},
                            settings::OfferSource source = settings::OfferSource::Api);

// Empty when a journal with the head `found` may be continued by a run whose
// head is `wanted`; otherwise why not, naming each option that differs as the
// options page calls it.
std::string HeadMismatch(const JournalHead& found, const JournalHead& wanted);

// One finished item.
struct JournalEntry {
  ports::ItemRow listRow;
  std::string packageRow;  // as built, ending in CR LF, links untreated
};

// Reads a journal record by record, holding one row at a time.
class JournalReader {
 public:
  // Reads the head. False (with the reason) when the file is missing, cannot
  // be read or is no journal.
  bool Open(const std::string& path, std::string* error = nullptr);
  bool Missing() const { return m_file.Missing(); }
  // The file could not be opened for a reason other than its absence.
  bool CouldNotOpen() const { return m_file.OpenError() != 0; }
  const JournalHead& Head() const { return m_head; }
  // The next finished item; false at the end, at a record cut short (a
  // crash while it was written) or at one that is not an item. The records
  // of the rows given to the runs are gathered on the way.
  bool Next(JournalEntry& entry);
  // The rows given to the runs, as far as read.
  const std::vector<ports::ItemRow>& Given() const { return m_given; }
  // True when reading stopped before the end of the file: what follows was
  // left out.
  bool StoppedEarly() const { return m_stoppedEarly; }
  std::uint64_t DroppedBytes() const;
  // Bytes of whole records read so far; a later reader of the journal, held
  // unchanged by its run meanwhile, may trust them (TrustChecked) instead of
  // checking every record again.
  std::uint64_t CheckedBytes() const { return m_file.ValidBytes(); }
  void TrustChecked(std::uint64_t bytes) { m_file.TrustChecked(bytes); }

 private:
  text::RecordFileReader m_file;
  JournalHead m_head;
  std::vector<ports::ItemRow> m_given;
  bool m_stoppedEarly = false;
};

// What a journal holds, without its rows.
struct JournalScan {
  enum class State { Absent, Readable, Unreadable };
  State state = State::Absent;
  std::string error;  // why it is unreadable
  // Unreadable because the file system refused it (a name too long, no
  // permission, an I/O error), not because the file is no journal.
  bool fileError = false;
  JournalHead head;
  std::vector<ports::ItemRow> finished;  // the list rows of its items, in journal order
  std::vector<ports::ItemRow> given;     // the rows its runs were given, in journal order
  std::uint64_t droppedBytes = 0;        // a torn or damaged end that reading left out
};
JournalScan ScanJournal(const std::string& path);

// Which rows of `list` the journal already holds: each journalled row marks
// one list row, first one equal in every field, else (for a list collected
// again since) the first left with the same offer ID. A row listed twice is
// marked once per journalled copy, so each is copied once.
std::vector<bool> FinishedListRows(const std::vector<ports::ItemRow>& list,
                                   const std::vector<ports::ItemRow>& journalled);

// The rows given to the runs of a journal that it holds no item of yet, in
// the order they were given.
std::vector<ports::ItemRow> RowsStillToCopy(const JournalScan& scan);

// Empty when every row of `rows` with an offer ID is one the journal's runs
// were given (or finished), so the rows come from the list the journal was
// begun for; otherwise why not, in the words of HeadMismatch ("列表：…"). A
// journal that records no given rows (written before they were recorded)
// fits any rows.
std::string ListMismatch(const JournalScan& scan, const std::vector<ports::ItemRow>& rows);

// Why a run whose head is `wanted`, over `rows`, cannot continue the readable
// journal `scan`; empty when it can. The heads must fit; where the list files
// cannot be compared (the window's list is no file, or the journal names
// none), the rows must be the journal's.
std::string JournalMismatch(const JournalScan& scan, const JournalHead& wanted,
                            const std::vector<ports::ItemRow>& rows);

// The journal a run writes. Append may be called from every worker at once;
// Start, Continue and Close from one thread, with no Append under way. The
// file is locked while open, so two runs never share one output; appended
// rows reach the disk within half a second, and at once on Flush.
class RunJournal {
 public:
  // Begins a new journal at `path` with `head`; an old journal there is
  // replaced.
  text::WriteResult Start(const std::string& path, const JournalHead& head);
  // Continues the journal at `path`. Refuses, leaving it as it was, one whose
  // head does not fit `head` (the error says why); cuts off a torn end.
  // `finished` receives the list rows of the items it already holds.
  text::WriteResult Continue(const std::string& path, const JournalHead& head,
                             std::vector<ports::ItemRow>* finished = nullptr);

  // Records the rows a run was given (after those of earlier runs).
  text::WriteResult AppendGiven(const std::vector<ports::ItemRow>& rows);
  // Records one finished item.
  text::WriteResult Append(const ports::ItemRow& listRow, std::string_view packageRow);
  // The same with the package row in three pieces, written as one row.
  text::WriteResult Append(const ports::ItemRow& listRow, std::string_view rowHead, std::string_view rowMiddle,
                           std::string_view rowTail);
  text::WriteResult Flush();
  // A failure of a background flush, found without flushing now.
  text::WriteResult FlushProblem();
  // Flushes and releases the file; the journal stays on the disk.
  text::WriteResult Close();
  // Releases the file without flushing it, for a journal removed next.
  void CloseForRemoval();
  bool IsOpen() const { return m_file.IsOpen(); }
  // Bytes of the journal whose records this run checked or wrote itself: a
  // reader while the run holds it need not check them again.
  std::uint64_t KnownBytes() { return m_file.Length(); }
  // Items in the journal: those it held when continued and those appended.
  int Items() const { return m_items.load(); }

 private:
  text::RecordFileWriter m_file;
  std::atomic<int> m_items{0};
};

// Removes a journal whose package was written (and its folder entry from the
// disk). A journal that is not there counts as removed.
text::WriteResult RemoveJournal(const std::string& path);

// The temporary files a killed run of this output may have left: beside the
// package (the package's and the journal's), in the picture folder and in its
// item folders. Only regular files named as the atomic writers name them.
std::vector<std::string> RunTemporaryFiles(const std::string& packagePath, const std::string& pictureFolder);
// Removes them; the error names the first that could not be removed. Call it
// with the run's journal open, so that no live run of this output is writing.
text::WriteResult RemoveRunTemporaryFiles(const std::string& packagePath, const std::string& pictureFolder,
                                          int* removed = nullptr);

// A journal found in a folder: a run that did not finish.
struct UnfinishedRun {
  std::string packagePath;
  std::string journalPath;
  JournalHead head;
};
// The journals directly in `folder` whose head reads, by package path.
std::vector<UnfinishedRun> FindUnfinishedRuns(const std::string& folder);

}  // namespace varnel::copy
