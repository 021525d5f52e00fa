#include "core/text/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::text {
namespace {
std::string Reason(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

// As many links as the kernel itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

}  // namespace

bool ResolveLinkTarget(const std::string& path, std::string& target, std::string* error) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = current;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) {
      if (error) *error = Reason("cannot follow", current, errno);
      return false;
    }
    link.resize(static_cast<size_t>(n));
    // A relative link counts from the folder that holds the link.
    const size_t slash = current.find_last_of('/');
    if (link.empty() || link.front() == '/' || slash == std::string::npos)
      current = link;
    else
      current = current.substr(0, slash + 1) + link;
  }
  if (error) *error = Reason("cannot follow", path, ELOOP);
  return false;
}

bool PlanReplacement(const std::string& path, mode_t mode, Replacement& plan, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no file name";
    return false;
  }
  // A symbolic link stays a link: the file it points to is replaced, so the
  // rename must happen beside that file, not over the link.
  if (!ResolveLinkTarget(path, plan.target, error)) return false;
  // A file that exists keeps its permissions (a list the user made private
  // stays private); a private mode asked for (nothing for group and others,
  // as for the cookie store) also narrows an existing file to its owner.
  struct stat existing {};
  if (::stat(plan.target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode_t kept = existing.st_mode & 0777;
    if ((mode & 077) == 0) kept &= 0700;
    mode = kept;
  }
  plan.mode = mode;
  return true;
}

WriteResult ReplaceWithTemporary(const std::string& temp, const std::string& target, const std::string& path) {
  WriteResult result;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    result.error = Reason("cannot replace", path, errno);
    ::unlink(temp.c_str());
    return result;
  }
  result.ok = true;
  return result;
}

void DropTemporary(int& fd, std::string& temp) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!temp.empty()) {
    ::unlink(temp.c_str());
    temp.clear();
  }
}

WriteResult WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteResult{false, Reason("cannot write", path, errno)};
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return WriteResult{true, {}};
}

WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, Durability durability) {
  WriteResult result;
  Replacement plan;
  if (!PlanReplacement(path, mode, plan, &result.error)) return result;
  // The temporary file sits beside the target so the rename stays on one
  // file system and replaces the target in one step.
  std::string temp = plan.target + std::string(kTemporaryMark) + "XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    result.error = Reason("cannot create", path, errno);
    return result;
  }
  if (WriteResult written = WriteAll(fd, bytes, path); !written) {
    DropTemporary(fd, temp);
    return written;
  }
  if (::fchmod(fd, plan.mode) != 0 || (durability == Durability::Durable && ::fsync(fd) != 0)) {
    result.error = Reason("cannot flush", path, errno);
    DropTemporary(fd, temp);
    return result;
  }
  if (::close(fd) != 0) {
    result.error = Reason("cannot close", path, errno);
    ::unlink(temp.c_str());
    return result;
  }
  return ReplaceWithTemporary(temp, plan.target, path);
}

FileRead ReadFile(const std::string& path, size_t maxBytes) {
  FileRead result;
  auto fail = [&](ReadStatus status, const char* what, int err) {
    result.status = status;
    result.error = Reason(what, path, err);
    result.bytes.clear();
    return std::move(result);
  };
  // Without O_NONBLOCK, opening a pipe would wait for a writer before the
  // check below could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    switch (err) {
      case ENOENT:
      case ENOTDIR:
        return fail(ReadStatus::Missing, "cannot open", err);
      case EACCES:
      case EPERM:
        return fail(ReadStatus::NoPermission, "cannot open", err);
      case ENXIO:  // a socket, or a device without its driver
        return fail(ReadStatus::NotAFile, "cannot open", err);
      default:
        return fail(ReadStatus::IoError, "cannot open", err);
    }
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(ReadStatus::IoError, "cannot read", errno);
  if (S_ISDIR(st.st_mode)) return fail(ReadStatus::NotAFile, "cannot read", EISDIR);
  if (!S_ISREG(st.st_mode)) {
    result.status = ReadStatus::NotAFile;
    result.error = "cannot read " + path + ": not a regular file";
    return result;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > maxBytes)
    return fail(ReadStatus::TooLarge, "cannot read", EFBIG);
  // The size is a first guess only: a file that grows while it is read is
  // read to its end (and still held to the limit).
  if (st.st_size > 0) result.bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ReadStatus::IoError, "cannot read", errno);
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxBytes - result.bytes.size())
      return fail(ReadStatus::TooLarge, "cannot read", EFBIG);
    result.bytes.append(buffer, static_cast<size_t>(n));
  }
  result.status = ReadStatus::Read;
  return result;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error) {
  FileRead read = ReadFile(path);
  if (!read) {
    if (error) *error = std::move(read.error);
    return false;
  }
  bytes = std::move(read.bytes);
  return true;
}

WriteResult MakeDirectory(const std::string& path) {
  WriteResult result;
  if (::mkdir(path.c_str(), 0755) == 0) {
    result.ok = true;
    return result;
  }
  int err = errno;
  struct stat st {};
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    result.ok = true;
    return result;
  }
  result.error = Reason("cannot create folder", path, err);
  return result;
}

bool RemoveEmptyFolder(const std::string& path) { return !path.empty() && ::rmdir(path.c_str()) == 0; }

}  // namespace varnel::text
