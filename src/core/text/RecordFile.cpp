#include "core/text/RecordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>
#include <libdeflate.h>

#include "core/text/AtomicStream.h"

namespace varnel::text {
namespace {

std::string Reason(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

// How long an appended record may wait for the disk.
constexpr std::chrono::milliseconds kFlushDelay{500};
// "#" + up to 20 digits + " " + 8 hex digits: a longer head line is damage.
constexpr size_t kMaxHeadLine = 32;

std::string RecordHead(std::uint64_t length, std::uint32_t crc) {
  char head[kMaxHeadLine];
  const int n = std::snprintf(head, sizeof head, "#%llu %08x\n", static_cast<unsigned long long>(length), crc);
  return std::string(head, static_cast<size_t>(n));
}

std::string RecordBytes(std::string_view payload) {
  std::string bytes = RecordHead(payload.size(), Crc32(payload));
  bytes.reserve(bytes.size() + payload.size() + 1);
  bytes.append(payload).push_back('\n');
  return bytes;
}

// Writes every piece, in order, with as few calls as the system allows.
WriteResult WritePieces(int fd, std::vector<iovec> pieces, const std::string& path) {
  size_t next = 0;
  while (next < pieces.size()) {
    const int count = static_cast<int>(std::min<size_t>(pieces.size() - next, IOV_MAX));
    const ssize_t n = ::writev(fd, pieces.data() + next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WriteResult{false, Reason("cannot write", path, n < 0 ? errno : EIO)};
    size_t left = static_cast<size_t>(n);
    while (next < pieces.size() && left >= pieces[next].iov_len) left -= pieces[next++].iov_len;
    if (next < pieces.size()) {
      pieces[next].iov_base = static_cast<char*>(pieces[next].iov_base) + left;
      pieces[next].iov_len -= left;
    }
  }
  return WriteResult{true, {}};
}

// Parses "#<length> <crc>" (without the line feed).
bool ParseHead(const std::string& line, std::uint64_t& length, std::uint32_t& crc) {
  if (line.size() < 4 || line[0] != '#') return false;
  size_t i = 1;
  length = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    if (i > 19) return false;  // more digits than any file can need
    length = length * 10 + static_cast<std::uint64_t>(line[i] - '0');
  }
  if (i == 1 || i >= line.size() || line[i] != ' ' || line.size() - i - 1 != 8) return false;
  crc = 0;
  for (++i; i < line.size(); ++i) {
    const char c = line[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    crc = (crc << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  // libdeflate's CRC-32 is the same checksum (IEEE, reflected, as zlib and
  // PNG compute it), folded with the processor's carry-less multiply where
  // there is one: a journal record can hold megabytes of description.
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

// --- reading ---

RecordFileReader::~RecordFileReader() {
  if (m_file) std::fclose(m_file);
}

bool RecordFileReader::Open(const std::string& path, std::string* error) {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_missing = false;
  m_openError = 0;
  m_stoppedEarly = false;
  m_valid = 0;
  m_fileBytes = 0;
  m_trusted = 0;
  // Not blocking: a pipe found where a file was expected must not hang us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    m_missing = errno == ENOENT;
    m_openError = m_missing ? 0 : errno;
    if (error) *error = Reason("cannot open", path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = Reason("cannot read", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    ::close(fd);
    return false;
  }
  m_fileBytes = static_cast<std::uint64_t>(st.st_size);
  m_file = ::fdopen(fd, "rb");
  if (!m_file) {
    if (error) *error = Reason("cannot read", path, errno);
    ::close(fd);
    return false;
  }
  return true;
}

bool RecordFileReader::Next(std::string& payload) {
  // Records appended after Open are left for another reader.
  if (!m_file || m_stoppedEarly || m_valid == m_fileBytes) return false;
  std::string line;
  int c;
  while ((c = std::fgetc(m_file)) != EOF && c != '\n' && line.size() <= kMaxHeadLine)
    line.push_back(static_cast<char>(c));
  if (c == EOF && line.empty()) {
    // The end of the file, unless the file grew or a read failed.
    if (std::ferror(m_file)) m_stoppedEarly = true;
    return false;
  }
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  const std::uint64_t headBytes = line.size() + 1;
  // A length past the end of the file is a record cut short (or a damaged
  // head): never allocate for it.
  if (c != '\n' || !ParseHead(line, length, crc) || m_valid + headBytes + length + 1 > m_fileBytes) {
    m_stoppedEarly = true;
    return false;
  }
  payload.resize(static_cast<size_t>(length));
  const bool checked = m_valid + headBytes + length + 1 <= m_trusted;
  if (std::fread(payload.data(), 1, payload.size(), m_file) != payload.size() || std::fgetc(m_file) != '\n' ||
      (!checked && Crc32(payload) != crc)) {
    m_stoppedEarly = true;
    payload.clear();
    return false;
  }
  m_valid += headBytes + length + 1;
  return true;
}

// --- writing ---

RecordFileWriter::~RecordFileWriter() { Close(); }

WriteResult RecordFileWriter::OpenLocked(const std::string& path, int flags) {
  WriteResult result;
  Close();
  // Never through a link, and never anything but a plain file: emptying or
  // growing goes to this file alone.
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    result.error = Reason("cannot open", path, errno);
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result.error = Reason("cannot use", path, EINVAL);
    return result;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    result.error = err == EWOULDBLOCK ? path + " is in use by another run" : Reason("cannot lock", path, err);
    return result;
  }
  m_fd = fd;
  m_path = path;
  m_length = 0;
  m_dirty = false;
  m_folderPending = false;
  m_stop = false;
  m_broken = false;
  m_flushError.clear();
  result.ok = true;
  return result;
}

void RecordFileWriter::CloseDescriptor() {
  if (m_fd >= 0) ::close(m_fd);  // releases the lock
  m_fd = -1;
}

WriteResult RecordFileWriter::Create(const std::string& path, std::string_view firstRecord) {
  WriteResult result = OpenLocked(path, O_RDWR | O_CREAT | O_APPEND);
  if (!result) return result;
  const std::string bytes = RecordBytes(firstRecord);
  if (::ftruncate(m_fd, 0) != 0) {
    result = WriteResult{false, Reason("cannot empty", path, errno)};
  } else {
    result = WriteAll(m_fd, bytes, path);
  }
  if (!result) {
    CloseDescriptor();
    return result;
  }
  // The first record and the file's name reach the disk with the first
  // flush, not here: a run starts without waiting for the disk, and a crash
  // before that flush leaves an empty file or none, which a later run begins
  // afresh.
  m_length = bytes.size();
  m_dirty = true;
  m_folderPending = true;
  m_dirtySince = std::chrono::steady_clock::now();
  StartFlusher();
  return result;
}

WriteResult RecordFileWriter::Reopen(const std::string& path, const RecordVisitor& visit) {
  WriteResult result = OpenLocked(path, O_RDWR | O_APPEND);
  if (!result) return result;
  // Read under the lock, so that no other writer adds to what is read.
  RecordFileReader reader;
  std::string payload;
  if (!reader.Open(path, &result.error)) {
    CloseDescriptor();
    result.ok = false;
    return result;
  }
  std::uint64_t keep = 0;
  bool any = false;
  while (reader.Next(payload)) {
    any = true;
    std::string refusal;
    const Verdict verdict = visit ? visit(payload, refusal) : Verdict::Keep;
    if (verdict == Verdict::Refuse) {
      CloseDescriptor();
      return WriteResult{false, std::move(refusal)};
    }
    if (verdict == Verdict::CutHere) break;
    keep = reader.ValidBytes();
  }
  // A file without one whole record was never written by us: leave it be.
  if (!any) {
    CloseDescriptor();
    return WriteResult{false, path + " holds no whole record"};
  }
  if (keep < reader.FileBytes()) {
    if (::ftruncate(m_fd, static_cast<off_t>(keep)) != 0 || ::fdatasync(m_fd) != 0) {
      result = WriteResult{false, Reason("cannot cut the damaged end of", path, errno)};
      CloseDescriptor();
      return result;
    }
  }
  m_length = keep;
  StartFlusher();
  return result;
}

WriteResult RecordFileWriter::Append(std::initializer_list<std::string_view> parts) {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  for (std::string_view part : parts) {
    length += part.size();
    // An empty part may have no address, which libdeflate takes as a new
    // start: it adds nothing anyway.
    if (!part.empty()) crc = libdeflate_crc32(crc, part.data(), part.size());
  }
  const std::string head = RecordHead(length, crc);
  std::vector<iovec> pieces;
  pieces.reserve(parts.size() + 2);
  auto piece = [&pieces](std::string_view bytes) { pieces.push_back({const_cast<char*>(bytes.data()), bytes.size()}); };
  piece(head);
  for (std::string_view part : parts) piece(part);
  piece("\n");
  std::lock_guard guard(m_mutex);
  if (m_fd < 0) return WriteResult{false, "no file open"};
  if (m_broken) return WriteResult{false, m_path + " could not be repaired after a failed write"};
  WriteResult result = WritePieces(m_fd, std::move(pieces), m_path);
  if (!result) {
    // Part of the record may be in the file: take it back, so that later
    // records follow whole ones.
    if (::ftruncate(m_fd, static_cast<off_t>(m_length)) != 0) m_broken = true;
    return result;
  }
  m_length += head.size() + length + 1;
  if (!m_dirty) {
    m_dirty = true;
    m_dirtySince = std::chrono::steady_clock::now();
    m_wake.notify_all();
  }
  return result;
}

WriteResult RecordFileWriter::Flush() {
  std::string earlier;
  int fd;
  {
    std::lock_guard guard(m_mutex);
    if (m_fd < 0) return WriteResult{false, "no file open"};
    m_dirty = false;
    earlier.swap(m_flushError);
    fd = m_fd;
  }
  if (::fdatasync(fd) != 0) return WriteResult{false, Reason("cannot flush", m_path, errno)};
  SyncFolderIfNew();
  // A background flush that failed may have lost pages a later one cannot
  // bring back: say so once.
  if (!earlier.empty()) return WriteResult{false, earlier};
  return WriteResult{true, {}};
}

void RecordFileWriter::StartFlusher() {
  m_flusher = std::thread([this] { FlusherLoop(); });
}

void RecordFileWriter::FlusherLoop() {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    m_wake.wait(lock, [this] { return m_stop || m_dirty; });
    if (m_stop) break;
    if (m_wake.wait_until(lock, m_dirtySince + kFlushDelay, [this] { return m_stop; })) break;
    if (!m_dirty) continue;  // Flush came first
    m_dirty = false;
    const int fd = m_fd;
    lock.unlock();
    const bool synced = ::fdatasync(fd) == 0;
    const int err = errno;
    if (synced) SyncFolderIfNew();
    lock.lock();
    if (!synced) m_flushError = Reason("cannot flush", m_path, err);
  }
}

void RecordFileWriter::SyncFolderIfNew() {
  // A flag of its own: Flush and the flusher may both get here.
  if (m_folderPending.exchange(false)) SyncFolderOf(m_path);
}

WriteResult RecordFileWriter::FlushProblem() {
  std::lock_guard guard(m_mutex);
  if (m_fd < 0) return WriteResult{false, "no file open"};
  std::string earlier;
  earlier.swap(m_flushError);
  return WriteResult{earlier.empty(), std::move(earlier)};
}

void RecordFileWriter::CloseUnflushed() {
  if (m_fd < 0) return;
  {
    std::lock_guard guard(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_flusher.joinable()) m_flusher.join();
  CloseDescriptor();
}

WriteResult RecordFileWriter::Close() {
  if (m_fd < 0) return WriteResult{true, {}};
  {
    std::lock_guard guard(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_flusher.joinable()) m_flusher.join();
  WriteResult result = Flush();
  CloseDescriptor();
  return result;
}

}  // namespace varnel::text
