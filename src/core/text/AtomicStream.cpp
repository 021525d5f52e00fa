#include "core/text/AtomicStream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::text {
namespace {

std::string Reason(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::strerror(err);
}

constexpr size_t kTemporaryLetters = 6;  // what mkstemp puts in place of XXXXXX

// A package of many large rows is hundreds of megabytes: every so many bytes
// the disk is asked to start writing what came so far, while the rest is
// made, so that the flush at the commit waits only for the last part.
constexpr off_t kHandOverBytes = off_t{8} << 20;

// The names the writers give their temporaries after the mark: six letters or
// digits (WriteFileAtomically and AtomicFileStream, through mkstemp), or
// twelve lower-case letters or digits (StreamedFile).
bool IsTemporarySuffix(std::string_view suffix) {
  auto all = [&](bool upperToo) {
    for (char c : suffix) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (upperToo && c >= 'A' && c <= 'Z');
      if (!ok) return false;
    }
    return true;
  };
  if (suffix.size() == kTemporaryLetters) return all(true);
  return suffix.size() == 12 && all(false);
}

// The part of `name` before the mark and its suffix, when it has the form of
// a temporary; nullopt otherwise.
std::optional<std::string_view> TemporaryOwner(std::string_view name) {
  for (size_t letters : {kTemporaryLetters, size_t{12}}) {
    const size_t tail = kTemporaryMark.size() + letters;
    if (name.size() < tail) continue;
    if (name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) continue;
    // mkstemp's always follow the name of the file they are for.
    if (letters == kTemporaryLetters && name.size() == tail) continue;
    if (IsTemporarySuffix(name.substr(name.size() - letters))) return name.substr(0, name.size() - tail);
  }
  return std::nullopt;
}

// The folder part of a path ("." when it has none) and its last part.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  return entry.symlink_status(ec).type() == std::filesystem::file_type::regular && !ec;
}

}  // namespace

AtomicFileStream::~AtomicFileStream() { Abandon(); }

WriteResult AtomicFileStream::Open(const std::string& path, mode_t mode) {
  Abandon();
  WriteResult result;
  Replacement plan;
  if (!PlanReplacement(path, mode, plan, &result.error)) return result;
  std::string temp = plan.target + std::string(kTemporaryMark) + std::string(kTemporaryLetters, 'X');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    result.error = Reason("cannot create", path, errno);
    return result;
  }
  m_fd = fd;
  m_written = 0;
  m_handedOver = 0;
  m_target = std::move(plan.target);
  m_temp = std::move(temp);
  m_path = path;
  m_mode = plan.mode;
  result.ok = true;
  return result;
}

WriteResult AtomicFileStream::Fail(const std::string& error) {
  Abandon();
  WriteResult result;
  result.error = error;
  return result;
}

WriteResult AtomicFileStream::Write(std::string_view bytes) {
  if (m_fd < 0) return Fail("no file open");
  if (WriteResult written = WriteAll(m_fd, bytes, m_path); !written) return Fail(written.error);
  m_written += static_cast<off_t>(bytes.size());
  if (m_written - m_handedOver >= kHandOverBytes) {
    // Only a start: it waits for nothing, and the flush at the commit still
    // reports whatever the disk refused.
    ::sync_file_range(m_fd, m_handedOver, m_written - m_handedOver, SYNC_FILE_RANGE_WRITE);
    m_handedOver = m_written;
  }
  return WriteResult{true, {}};
}

WriteResult AtomicFileStream::Commit() {
  if (m_fd < 0) return Fail("no file open");
  if (::fchmod(m_fd, m_mode) != 0 || ::fsync(m_fd) != 0) return Fail(Reason("cannot flush", m_path, errno));
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return Fail(Reason("cannot close", m_path, errno));
  const std::string temp = std::move(m_temp);
  m_temp.clear();
  if (WriteResult replaced = ReplaceWithTemporary(temp, m_target, m_path); !replaced) return replaced;
  // The rename is what makes the new content the file's; without the folder
  // on the disk a power loss could bring the old one back. Some file systems
  // cannot flush a folder: the file is in place all the same.
  SyncFolderOf(m_target);
  return WriteResult{true, {}};
}

void AtomicFileStream::Abandon() { DropTemporary(m_fd, m_temp); }

bool IsTemporaryFileName(std::string_view name) { return TemporaryOwner(name).has_value(); }

std::vector<std::string> TemporaryFilesOf(const std::string& path) {
  std::vector<std::string> found;
  std::string target;
  if (path.empty() || !ResolveLinkTarget(path, target)) return found;
  const std::string folder = FolderOf(target);
  const std::string owner = NameOf(target);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::optional<std::string_view> of = TemporaryOwner(name);
    if (of && *of == owner && IsRegularFile(entry)) found.push_back(entry.path().string());
  }
  return found;
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (IsTemporaryFileName(entry.path().filename().string()) && IsRegularFile(entry))
      found.push_back(entry.path().string());
  return found;
}

WriteResult SyncFolderOf(const std::string& path) {
  WriteResult result;
  const std::string folder = FolderOf(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    result.error = Reason("cannot open folder", folder, errno);
    return result;
  }
  if (::fsync(fd) != 0) {
    result.error = Reason("cannot flush folder", folder, errno);
    ::close(fd);
    return result;
  }
  ::close(fd);
  result.ok = true;
  return result;
}

}  // namespace varnel::text
