/*
 * Implements the list locks and the locked reads and writes of a shared list with POSIX calls.
 * FileLock::Take opens a lock file and retries a non-blocking flock until a deadline; the held
 * descriptor is the lock. Each change checks the path with ListPathProblem, then holds the ".lock"
 * lock through its whole read–change–write. Writes replace the file atomically, appends add bytes
 * at its end and cut it back on failure, and removals rewrite it from the lines they keep. A read
 * stops only when the lock is busy.
 */
#include "core/itemlist/SharedListFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

namespace varnel::itemlist {
namespace {

// How often a waiting command tries the lock again.
constexpr std::chrono::milliseconds kRetryPause{50};

// When ResolveLinkTarget yields a target, the locks go beside it; otherwise, as for a list not
// made yet, they go beside the path as given.
std::string LockTarget(const std::string& listPath) {
  std::string target;
  return text::ResolveLinkTarget(listPath, target) ? target : listPath;
}

// Rounds up to whole seconds for the busy message: 30000 ms gives "30 s" and 1 ms gives "1 s".
std::string Seconds(std::chrono::milliseconds wait) { return std::to_string((wait.count() + 999) / 1000) + " s"; }

// True only when nothing is there; any other stat failure counts as present, and the later open
// reports it.
bool FileMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool EndsWithLineEnd(const std::string& bytes) {
  const char last = bytes.back();
  return last == '\n' || last == '\0' || last == '\x1a';
}

// Rows that stand for the same list line: the same ID and address, and for a
// row without an ID the same name and price as well.
using RowKey = std::tuple<std::string, std::string, std::string, std::string>;
// With an ID, the name and price slots are left empty, so a row whose name or price changed still
// matches its line.
RowKey KeyOf(const ItemRow& row) {
  if (row.offerId.empty()) return {row.offerId, row.address, row.name, row.price};
  return {row.offerId, row.address, {}, {}};
}

}  // namespace

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(other.m_fd), m_failure(other.m_failure), m_error(std::move(other.m_error)) {
  other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = other.m_fd;
    m_failure = other.m_failure;
    m_error = std::move(other.m_error);
    other.m_fd = -1;
  }
  return *this;
}

void FileLock::Release() {
  if (m_fd >= 0) ::close(m_fd);  // closing the only descriptor drops the flock
  m_fd = -1;
}

FileLock FileLock::Take(const std::string& lockPath, std::chrono::milliseconds wait, std::string busyError,
                        Create create) {
  FileLock lock;
  // Read-only is enough for flock, so a lock file that another user of a
  // shared list made serves as well.
  const int flags = O_RDONLY | O_CLOEXEC | (create == Create::Yes ? O_CREAT : 0);
  const int fd = ::open(lockPath.c_str(), flags, 0644);
  if (fd < 0) {
    lock.m_failure = Failure::Unavailable;
    lock.m_error = "cannot open the lock file " + lockPath + ": " + std::strerror(errno);
    return lock;
  }
  // The deadline is checked only after a failed try, so a zero wait still makes one attempt, and a
  // 30 s wait makes about 600 tries 50 ms apart.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock.m_fd = fd;
      return lock;
    }
    const int err = errno;
    // A try cut short by a signal is retried at once. Any error other than a held lock means
    // waiting cannot help, so the lock fails as Unavailable.
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      ::close(fd);
      lock.m_failure = Failure::Unavailable;
      lock.m_error = "cannot lock " + lockPath + ": " + std::strerror(err);
      return lock;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryPause);
  }
  ::close(fd);
  lock.m_failure = Failure::Busy;
  lock.m_error = std::move(busyError);
  return lock;
}

std::string ListChangeLockPath(const std::string& listPath) { return LockTarget(listPath) + ".lock"; }
std::string CopyRunLockPath(const std::string& listPath) { return LockTarget(listPath) + ".run"; }

std::string ListPathProblem(const std::string& listPath, bool mayBeMissing) {
  struct stat st {};
  // stat follows links, so a link to a folder is refused like the folder. A missing path is an
  // error unless mayBeMissing.
  if (::stat(listPath.c_str(), &st) != 0) {
    if (errno == ENOENT && mayBeMissing) return {};
    return std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return {};
}

namespace {
FileLock Refused(const std::string& listPath, const std::string& problem) {
  // Opening an empty path fails, which gives a lock that is not held and says Unavailable; only
  // its message is then replaced.
  FileLock lock = FileLock::Take({}, std::chrono::milliseconds(0), {}, FileLock::Create::No);
  return std::move(lock).WithError("cannot use the list " + listPath + ": " + problem);
}

FileLock TakeChangeLock(const std::string& listPath, std::chrono::milliseconds wait, FileLock::Create create) {
  // A missing list passes this check, so a first write can lock the list before creating it.
  if (const std::string problem = ListPathProblem(listPath, true); !problem.empty()) return Refused(listPath, problem);
  return FileLock::Take(ListChangeLockPath(listPath), wait,
                        "another command kept the list " + listPath + " locked for " + Seconds(wait) +
                            "; nothing was changed, try again when it has finished",
                        create);
}
}  // namespace

FileLock LockListForChange(const std::string& listPath, std::chrono::milliseconds wait) {
  return TakeChangeLock(listPath, wait, FileLock::Create::Yes);
}

FileLock LockListForCopyRun(const std::string& listPath) {
  if (const std::string problem = ListPathProblem(listPath, false); !problem.empty()) return Refused(listPath, problem);
  return FileLock::Take(CopyRunLockPath(listPath), std::chrono::milliseconds(0),
                        "another copy is running on the list " + listPath +
                            "; its rows are not copied twice, try again when it has finished");
}

bool ReadSharedList(const std::string& path, std::vector<ItemRow>& rows, std::string* error,
                    std::vector<UnfitRow>* unfit) {
  // The lock lives until the function returns, so ReadListFile runs while it is held.
  const FileLock lock = TakeChangeLock(path, kListLockWait, FileLock::Create::No);
  // Only Busy stops the read. An Unavailable lock (no lock file, or a path ListPathProblem
  // refused) still reads, and ReadListFile reports any problem itself.
  if (!lock && lock.Why() == FileLock::Failure::Busy) {
    if (error) *error = lock.Error();
    return false;
  }
  return ReadListFile(path, rows, error, unfit);
}

text::WriteResult WriteSharedList(const std::string& path, const std::vector<ItemRow>& rows) {
  const FileLock lock = LockListForChange(path);
  // Unlike a read, a write gives up on any failure, Unavailable included, and returns the lock's
  // message.
  if (!lock) return {false, lock.Error()};
  return WriteListFile(path, rows);
}

namespace {

// The list's bytes, read to the list's cap.
text::WriteResult ReadListBytes(const std::string& path, std::string& bytes) {
  std::vector<ItemRow> unused;
  text::FileRead read = text::ReadFile(path, kMaxListFileBytes);
  if (read.status == text::ReadStatus::TooLarge) {
    std::string error;
    ReadListFile(path, unused, &error);  // words the cap as a read of the list does
    return {false, error};
  }
  if (!read) return {false, read.error};
  bytes = std::move(read.bytes);
  return {true, {}};
}

// Appends `bytes` to the end of the existing file `path`, after a line end
// when its last line has none; on a failure the file is cut back to its
// former length, so it holds all of them or none.
text::WriteResult AppendBytes(const std::string& path, std::string bytes) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return {false, "cannot open " + path + ": " + std::strerror(errno)};
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    return {false, "cannot append to " + path + ": " + (statted ? "not a regular file" : std::strerror(err))};
  }
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) {
    const int err = errno;
    ::close(fd);
    return {false, "cannot read " + path + ": " + std::strerror(err)};
  }
  // A last line without an end gets CR LF first, so the first new row does not join it. An empty
  // file keeps the default '\n' and gets nothing in front.
  if (!EndsWithLineEnd(std::string(1, last))) bytes.insert(0, "\r\n");
  text::WriteResult written = text::WriteAll(fd, bytes, path);
  if (written && ::fsync(fd) != 0) written = {false, "cannot flush " + path + ": " + std::strerror(errno)};
  // st.st_size is the length before the write, so truncating to it removes exactly what this call
  // added, CR LF included.
  if (!written && ::ftruncate(fd, st.st_size) != 0) {
    // Nothing more can be done: the reason of the first failure is told.
  }
  ::close(fd);
  return written;
}

}  // namespace

text::WriteResult AppendToSharedList(const std::string& path, const std::vector<ItemRow>& rows, std::size_t* rowCount) {
  const FileLock lock = LockListForChange(path);
  if (!lock) return {false, lock.Error()};
  // A missing list is written whole and atomically, and its row count comes from the bytes just
  // written rather than from a reread.
  if (FileMissing(path)) {
    const text::Bytes bytes = ListFileBytes(rows);
    text::WriteResult written = text::WriteFileAtomically(path, bytes);
    if (!written) return written;
    if (rowCount) *rowCount = ParseListFile(bytes).size();
    return {true, {}};
  }
  // Only the new rows are written: a list that only grows is never read or
  // rewritten whole for a page of rows.
  if (!rows.empty())
    if (text::WriteResult written = AppendBytes(path, ListFileBytes(rows)); !written) return written;
  // Counting needs a reread of the whole file because the rows already there are not known here;
  // it counts only the lines ParseListFile takes as fit rows.
  if (rowCount) {
    std::string bytes;
    if (text::WriteResult read = ReadListBytes(path, bytes); !read) return read;
    *rowCount = ParseListFile(bytes).size();
  }
  return {true, {}};
}

text::WriteResult RemoveFromSharedList(const std::string& path, const std::vector<ItemRow>& rows,
                                       std::size_t* removed) {
  if (removed) *removed = 0;
  const FileLock lock = LockListForChange(path);
  if (!lock) return {false, lock.Error()};
  if (FileMissing(path)) return {true, {}};
  std::string bytes;
  if (text::WriteResult read = ReadListBytes(path, bytes); !read) return read;

  std::map<RowKey, std::size_t> pending;
  // Each given row adds one to its key's count, so equal rows remove as many lines. Given A, A and
  // lines A, B, A, A, the first two A lines go, and B and the last A stay.
  for (const ItemRow& row : rows) ++pending[KeyOf(row)];
  std::string kept;
  kept.reserve(bytes.size());
  std::size_t taken = 0;
  ForEachListLine(bytes, [&](std::string_view line, std::size_t begin, std::size_t next) {
    ItemRow row;
    if (ReadListLine(line, row) == ListLine::Row) {
      const auto it = pending.find(KeyOf(row));
      if (it != pending.end() && it->second > 0) {
        --it->second;
        ++taken;
        return;
      }
    }
    // Non-rows, unfit lines and unmatched rows land here; [begin, next) includes the line end, so
    // kept lines stay byte for byte.
    kept.append(bytes, begin, next - begin);
  });
  if (taken > 0) {
    text::WriteResult written = text::WriteFileAtomically(path, kept);
    if (!written) return written;
  }
  // Set only after a successful rewrite, so a failed write still reports zero.
  if (removed) *removed = taken;
  return {true, {}};
}

}  // namespace varnel::itemlist
