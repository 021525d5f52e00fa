#pragma once
// A list file shared by several commands at once (a collection appending
// while a copy runs, the desktop program importing or exporting): every
// read–change–write of a list happens under the list's lock, and a copy run
// holds a second lock for its whole run.
//
// The locks are advisory (flock) on two files beside the list, never on the
// list itself, whose atomic replacement would leave a lock on a file that is
// no longer there: "<list>.lock" for a read–change–write, "<list>.run" for a
// copy run. A list reached through a symbolic link is locked beside the file
// the link points to, so every name of one file shares its locks.

#include <chrono>
#include <string>
#include <vector>

#include "core/ports/ItemRow.h"
#include "core/itemlist/ListFile.h"
#include "core/text/AtomicFile.h"

namespace varnel::itemlist {

// How long a command waits for another command's read–change–write of the
// same list before it gives up.
inline constexpr std::chrono::milliseconds kListLockWait{30000};

// One held lock; released when it goes (or by Release). A lock that could not
// be taken says why.
class FileLock {
 public:
  enum class Failure {
    None,
    Busy,         // another command holds it
    Unavailable,  // the lock file cannot be made or opened
  };

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  explicit operator bool() const { return m_fd >= 0; }
  Failure Why() const { return m_failure; }
  // Why the lock was not taken, naming the list; empty when held.
  const std::string& Error() const { return m_error; }
  void Release();
  // This failed lock with another reason.
  FileLock WithError(std::string error) && {
    m_error = std::move(error);
    return std::move(*this);
  }

  // Whether a missing lock file is made: a command that only reads needs no
  // lock file where no other command has made one.
  enum class Create { Yes, No };

  // Takes the lock on `lockPath`, waiting at most `wait` while another holds
  // it (zero: a single try); `busyError` is the error when it stays held.
  static FileLock Take(const std::string& lockPath, std::chrono::milliseconds wait, std::string busyError,
                       Create create = Create::Yes);

 private:
  int m_fd = -1;
  Failure m_failure = Failure::None;
  std::string m_error;
};

// "<list>.lock" and "<list>.run", beside the file the list path names.
std::string ListChangeLockPath(const std::string& listPath);
std::string CopyRunLockPath(const std::string& listPath);

// Why `listPath` cannot be a list file: it names something that is not a
// regular file (a folder, a device, a pipe), also through links; empty when
// it is a regular file or (when `mayBeMissing`) nothing yet. No lock file is
// ever made beside such a path.
std::string ListPathProblem(const std::string& listPath, bool mayBeMissing);

// The lock of one read–change–write of the list.
FileLock LockListForChange(const std::string& listPath, std::chrono::milliseconds wait = kListLockWait);
// The lock a copy holds for its whole run; Busy at once when another copy
// runs on the list.
FileLock LockListForCopyRun(const std::string& listPath);

// Reads a list file under its lock (see ReadListFile). Every writer replaces
// the file in one step, so a read alone always sees a whole file: the lock
// only waits for a change under way. So a list without a lock file (no other
// command has changed it) or in a folder where none can be made (no one can
// rewrite it there) is read without one, and no lock file is left beside it.
bool ReadSharedList(const std::string& path, std::vector<ItemRow>& rows, std::string* error = nullptr,
                    std::vector<UnfitRow>* unfit = nullptr);

// Replaces a list file with `rows` under its lock.
text::WriteResult WriteSharedList(const std::string& path, const std::vector<ItemRow>& rows);

// Appends `rows` to a list file under its lock, reading the file afresh, so
// that rows another command wrote meanwhile stay; the file is made when
// missing, and lines that are not rows stay as they are. `rowCount` (may be
// null) gets the number of rows the file holds afterwards.
text::WriteResult AppendToSharedList(const std::string& path, const std::vector<ItemRow>& rows,
                                     std::size_t* rowCount = nullptr);

// Removes rows from a list file under its lock, reading the file afresh:
// each row given takes away one line, the first one still there that holds
// a row with the same ID and address (a row without an ID must match in
// name and price too). Every other line stays byte for byte, rows added
// meanwhile included. A missing file is left missing. `removed` (may be
// null) gets the number of lines taken away.
text::WriteResult RemoveFromSharedList(const std::string& path, const std::vector<ItemRow>& rows,
                                       std::size_t* removed = nullptr);

}  // namespace varnel::itemlist
