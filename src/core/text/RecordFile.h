#pragma once
// An append-only file of checksummed records, for state that must survive a
// crash while it grows (the rows of a copy run as its items finish).
//
// Each record is a line "#<length> <crc32>" followed by the payload and a
// line feed, so a payload may hold any bytes. A record is written with one
// write call; one cut short by a crash or a full disk fails its length or its
// checksum, and reading stops there: everything before it is kept.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/text/AtomicFile.h"

namespace varnel::text {

// CRC-32 (the polynomial of zlib and PNG) of `bytes`.
std::uint32_t Crc32(std::string_view bytes);

// Reads the records of a file one after another, holding one at a time.
class RecordFileReader {
 public:
  RecordFileReader() = default;
  ~RecordFileReader();
  RecordFileReader(const RecordFileReader&) = delete;
  RecordFileReader& operator=(const RecordFileReader&) = delete;

  // False (with the reason) when the file cannot be opened; a missing file
  // says so through `Missing`.
  bool Open(const std::string& path, std::string* error = nullptr);
  bool Missing() const { return m_missing; }
  // The errno of an open that failed for another reason than a missing file
  // (a name too long, no permission); 0 otherwise.
  int OpenError() const { return m_openError; }
  // The next whole record; false at the end of the file or at the first
  // record that is cut short or damaged.
  bool Next(std::string& payload);
  // Records within the first `bytes` bytes were checked whole by an earlier
  // reading of this file that its writer's lock kept unchanged since: their
  // checksums are not computed again (their lengths and frames still are).
  void TrustChecked(std::uint64_t bytes) { m_trusted = bytes; }
  // Bytes of whole records read so far, counted from the start of the file.
  std::uint64_t ValidBytes() const { return m_valid; }
  // True once Next stopped before the end of the file (a cut or damaged
  // record, and whatever follows it).
  bool StoppedEarly() const { return m_stoppedEarly; }
  // The size of the file when it was opened.
  std::uint64_t FileBytes() const { return m_fileBytes; }

 private:
  std::FILE* m_file = nullptr;
  bool m_missing = false;
  int m_openError = 0;
  bool m_stoppedEarly = false;
  std::uint64_t m_valid = 0;
  std::uint64_t m_fileBytes = 0;
  std::uint64_t m_trusted = 0;
};

// Appends records to a file from any thread. The file is held under an
// exclusive lock while open, so that two runs never grow one file. Appended
// records reach the disk (fdatasync) at most half a second after they were
// written, by a flusher thread of the writer's own, and at once on Flush.
class RecordFileWriter {
 public:
  RecordFileWriter() = default;
  ~RecordFileWriter();  // Close
  RecordFileWriter(const RecordFileWriter&) = delete;
  RecordFileWriter& operator=(const RecordFileWriter&) = delete;

  // Creates the file, or empties an existing one, and writes `firstRecord`,
  // which reaches the disk with the first flush. Fails when another writer
  // holds the file.
  WriteResult Create(const std::string& path, std::string_view firstRecord);
  // What a file being reopened does with one of its records: keep it, keep
  // only the records before it, or not be continued at all (`refusal` says
  // why).
  enum class Verdict { Keep, CutHere, Refuse };
  using RecordVisitor = std::function<Verdict(const std::string& payload, std::string& refusal)>;
  // Opens an existing file to append to it. Under the lock, every whole
  // record is shown to `visit` in order; then the file is cut after the last
  // record kept (a torn or damaged end goes too). Fails, leaving the file as
  // it was, when another writer holds it, when it holds no whole record or
  // when `visit` refuses a record.
  WriteResult Reopen(const std::string& path, const RecordVisitor& visit);

  // Appends one record. A record the disk could not take whole is taken back,
  // so the file stays readable up to the record before.
  WriteResult Append(std::string_view payload) { return Append({payload}); }
  // Appends one record whose payload is `parts` one after another, written
  // as they lie: a record of megabytes is not copied to be framed.
  WriteResult Append(std::initializer_list<std::string_view> parts);
  // Puts every record appended so far on the disk.
  WriteResult Flush();
  // A failure of a background flush since the last Flush, without flushing
  // now (a reader of the page cache sees the records all the same).
  WriteResult FlushProblem();
  // Flushes, stops the flusher and releases the file.
  WriteResult Close();
  // Stops the flusher and releases the file without putting it on the disk:
  // for a file removed right after, whose flush would be wasted.
  void CloseUnflushed();
  bool IsOpen() const { return m_fd >= 0; }
  // Bytes of whole records in the file: those checked when it was reopened
  // and those appended since, which the lock kept as they were written.
  std::uint64_t Length() {
    std::lock_guard guard(m_mutex);
    return m_length;
  }

 private:
  WriteResult OpenLocked(const std::string& path, int flags);
  void CloseDescriptor();
  void StartFlusher();
  void FlusherLoop();
  void SyncFolderIfNew();

  int m_fd = -1;
  std::string m_path;
  std::mutex m_mutex;  // guards the fields below and the order of appends
  std::condition_variable m_wake;
  std::uint64_t m_length = 0;
  bool m_dirty = false;
  std::atomic<bool> m_folderPending = false;  // a new file's name not yet on the disk
  bool m_stop = false;
  bool m_broken = false;     // a failed record could not be taken back
  std::string m_flushError;  // the last failed background flush, reported by Flush
  std::chrono::steady_clock::time_point m_dirtySince;
  std::thread m_flusher;
};

}  // namespace varnel::text
