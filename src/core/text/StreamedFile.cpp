#include "core/text/StreamedFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::text {
namespace {

constexpr mode_t kNewFileMode = 0644;

std::string Reason(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

// The process's file-creation mask, read once without changing it (umask()
// can only be read by setting it, which would race with other threads); -1
// when the system does not tell.
int ProcessUmask() {
  static const int mask = [] {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return -1;
    int found = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        found = static_cast<int>(value & 0777);
        break;
      }
    }
    std::fclose(status);
    return found;
  }();
  return mask;
}

// True when a file created with mode 0644 comes out as 0644, so that it needs
// no chmod of its own.
bool CreationKeepsMode() {
  const int mask = ProcessUmask();
  return mask >= 0 && (kNewFileMode & ~static_cast<mode_t>(mask)) == kNewFileMode;
}

// An anonymous file is named through its /proc link; without /proc mounted
// it could not be named at all, so none is made.
bool CanNameAnonymousFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// A suffix that no other writer picks by chance.
std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string suffix(12, 'x');
  for (char& c : suffix) c = kLetters[generator() % (sizeof kLetters - 1)];
  return suffix;
}

// Gives the anonymous file `fd` the name `path`; 0 or the errno. The file
// is named through its descriptor where the kernel allows that to an
// ordinary user (newer kernels do); elsewhere through its /proc link, which
// costs a walk through /proc. The first refusal settles it for the process.
int LinkAnonymous(int fd, const std::string& path) {
  static std::atomic<bool> direct{true};
  if (direct.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  direct.store(false, std::memory_order_relaxed);
  return 0;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Plans the replacement of `path` as WriteFileAtomically does and gives the
// open file `fd` the permissions it plans; nothing to do for the usual 0644.
bool PlanFor(int fd, const std::string& path, Replacement& plan, std::string* error) {
  if (!PlanReplacement(path, kNewFileMode, plan, error)) return false;
  if (plan.mode != kNewFileMode) ::fchmod(fd, plan.mode);
  return true;
}

}  // namespace

StreamedFile::StreamedFile(StreamedFile&& other) noexcept
    : m_fd(other.m_fd),
      m_folder(std::move(other.m_folder)),
      m_tempPath(std::move(other.m_tempPath)),
      m_size(other.m_size) {
  other.m_fd = -1;
  other.m_tempPath.clear();
  other.m_size = 0;
}

StreamedFile& StreamedFile::operator=(StreamedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    m_fd = other.m_fd;
    m_folder = std::move(other.m_folder);
    m_tempPath = std::move(other.m_tempPath);
    m_size = other.m_size;
    other.m_fd = -1;
    other.m_tempPath.clear();
    other.m_size = 0;
  }
  return *this;
}

bool StreamedFile::Open(const std::string& folder, std::string* error) {
  Discard();
  m_folder = folder.empty() ? std::string(".") : folder;
  m_size = 0;
  if (CanNameAnonymousFiles()) {
    m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      if (error) *error = Reason("cannot create a file in", m_folder, errno);
      return false;
    }
  }
  if (m_fd < 0) {
    // The file system (or the kernel) has no anonymous files: a hidden
    // temporary name in the same folder, renamed at the end.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
      m_tempPath = m_folder + "/" + std::string(kTemporaryMark) + RandomSuffix();
      m_fd = ::open(m_tempPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kNewFileMode);
      if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
      if (error) *error = Reason("cannot create a file in", m_folder, errno);
      m_tempPath.clear();
      return false;
    }
  }
  // An unusual umask would give the file fewer permissions than a picture
  // written whole gets.
  if (!CreationKeepsMode()) ::fchmod(m_fd, kNewFileMode);
  return true;
}

bool StreamedFile::Append(std::string_view bytes, std::string* error) {
  if (m_fd < 0) {
    if (error) *error = Reason("cannot write", m_folder, EBADF);
    return false;
  }
  if (WriteResult written = WriteAll(m_fd, bytes, m_folder); !written) {
    if (error) *error = written.error;
    return false;
  }
  m_size += bytes.size();
  return true;
}

WriteResult StreamedFile::Commit(const std::string& name) {
  WriteResult result;
  if (m_fd < 0) {
    result.error = Reason("cannot write", m_folder + "/" + name, EBADF);
    return result;
  }
  const std::string path = m_folder + "/" + name;
  if (!IsPlainName(name)) {
    result.error = Reason("cannot create", path, EINVAL);
    Discard();
    return result;
  }

  if (m_tempPath.empty()) {
    // An anonymous file is given its name while still open. File systems
    // that report write errors only at close (network ones) have no
    // anonymous files and take the branch below.
    if (const int linked = LinkAnonymous(m_fd, path); linked == 0) {
      Discard();
      result.ok = true;
      return result;
    } else if (linked != EEXIST) {
      result.error = Reason("cannot create", path, linked);
      Discard();
      return result;
    }
    // A file of that name exists: link under a temporary name beside the
    // file it is (or points to), then rename over it in one step.
    Replacement plan;
    if (!PlanFor(m_fd, path, plan, &result.error)) {
      Discard();
      return result;
    }
    std::string temp;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      temp = plan.target + std::string(kTemporaryMark) + RandomSuffix();
      err = LinkAnonymous(m_fd, temp);
    }
    Discard();
    if (err != 0) {
      result.error = Reason("cannot create", path, err);
      return result;
    }
    return ReplaceWithTemporary(temp, plan.target, path);
  }

  Replacement plan;
  if (!PlanFor(m_fd, path, plan, &result.error)) {
    Discard();
    return result;
  }
  const int fd = m_fd;
  m_fd = -1;
  const std::string temp = std::move(m_tempPath);
  m_tempPath.clear();
  if (::close(fd) != 0) {
    result.error = Reason("cannot close", path, errno);
    ::unlink(temp.c_str());
    return result;
  }
  return ReplaceWithTemporary(temp, plan.target, path);
}

void StreamedFile::Discard() { DropTemporary(m_fd, m_tempPath); }

NewFileResult WriteNewFile(const std::string& folder, const std::string& name, std::string_view bytes,
                           std::string* error) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
  if (!IsPlainName(name)) {
    if (error) *error = Reason("cannot create", path, EINVAL);
    return NewFileResult::Failed;
  }
  // O_EXCL also refuses a link of that name, even one that points nowhere.
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    if (errno == EEXIST) return NewFileResult::Exists;
    if (error) *error = Reason("cannot create", path, errno);
    return NewFileResult::Failed;
  }
  if (!CreationKeepsMode()) ::fchmod(fd, kNewFileMode);
  WriteResult written = WriteAll(fd, bytes, path);
  if (::close(fd) != 0 && written) written = {false, Reason("cannot close", path, errno)};
  if (!written) {
    ::unlink(path.c_str());
    if (error) *error = written.error;
    return NewFileResult::Failed;
  }
  return NewFileResult::Written;
}

}  // namespace varnel::text
