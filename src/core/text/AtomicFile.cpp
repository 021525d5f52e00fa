#include "text/AtomicFile.h"

#include <cerrno>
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
}  // namespace

WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                                Durability durability) {
  WriteResult result;
  if (path.empty()) {
    result.error = "no file name";
    return result;
  }
  // The temporary file sits beside the target so the rename stays on one
  // file system and replaces the target in one step.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    result.error = Reason("cannot create", path, errno);
    return result;
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = Reason("cannot write", path, errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return result;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0 || (durability == Durability::Durable && ::fsync(fd) != 0)) {
    result.error = Reason("cannot flush", path, errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return result;
  }
  if (::close(fd) != 0) {
    result.error = Reason("cannot close", path, errno);
    ::unlink(temp.c_str());
    return result;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    result.error = Reason("cannot replace", path, errno);
    ::unlink(temp.c_str());
    return result;
  }
  result.ok = true;
  return result;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = Reason("cannot open", path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (error) *error = Reason("cannot read", path, EISDIR);
    return false;
  }
  std::string out;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = Reason("cannot read", path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  bytes = std::move(out);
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

}  // namespace varnel::text
