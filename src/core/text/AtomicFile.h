#pragma once
// The one way the program writes a file: a temporary file beside the target,
// flushed, then renamed over it, so a reader sees the old file or the new one,
// never half of one.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace varnel::text {

struct WriteResult {
  bool ok = false;
  std::string error;  // why it failed, for a log line or message box
  explicit operator bool() const { return ok; }
};

// How far a write goes before the rename. Durable flushes the new file to the
// disk first, so that after a power loss the target holds the old or the new
// content. Replaceable skips that flush for files the program can fetch again
// (downloaded pictures): a reader still never sees half a file while the
// system runs, but a crash may leave such a file empty.
enum class Durability { Durable, Replaceable };

// Writes `bytes` to `path` whole or not at all. When `path` is a symbolic
// link, the file it points to is replaced and the link stays. `mode` is the
// mode of a file that did not exist; an existing file keeps its own, except
// that a private `mode` (0600 for secrets such as the cookie store) takes
// group and others' access away from it.
WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644,
                                Durability durability = Durability::Durable);

// The file that `path` names once every symbolic link on its last part is
// followed (`path` itself when it is no link); the target need not exist.
// False (with the reason) for a loop of links or an unreadable link.
bool ResolveLinkTarget(const std::string& path, std::string& target, std::string* error = nullptr);

// The parts every whole-or-nothing writer of text/ shares (WriteFileAtomically,
// AtomicFileStream, StreamedFile), so that they treat links, permissions and
// their temporary files alike.
//
// What a new content of `path` replaces: the file itself, or the file it
// points to when `path` is a symbolic link (which stays a link), and the mode
// the new file gets: `mode` for a file that did not exist; an existing file
// keeps its own, narrowed to its owner when `mode` is private (nothing for
// group and others). False (with the reason) for an empty path, a loop of
// links or an unreadable link.
struct Replacement {
  std::string target;
  mode_t mode = 0644;
};
bool PlanReplacement(const std::string& path, mode_t mode, Replacement& plan, std::string* error = nullptr);
// Renames the finished temporary file `temp` over `target`; on failure
// removes it and says why (naming `path`, the file as the caller named it).
WriteResult ReplaceWithTemporary(const std::string& temp, const std::string& target, const std::string& path);
// Closes `fd` (-1: nothing to close) and removes `temp` (empty: nothing to
// remove); both are reset.
void DropTemporary(int& fd, std::string& temp);
// What every temporary file of the writers of text/ carries in its name
// before its random letters: a mark of this program's own, so that cleaning
// up after a killed run never takes a user's file whose name merely ends in
// a common suffix such as ".tmp-" and six letters.
inline constexpr std::string_view kTemporaryMark = ".varnel-tmp-";

// Writes all of `bytes` to `fd`, going on after interruptions and short
// writes; on failure says why, naming `path`.
WriteResult WriteAll(int fd, std::string_view bytes, const std::string& path);

// Why a file read ended.
enum class ReadStatus {
  Read,          // the whole content is in `bytes`
  Missing,       // no file of that name (or a folder on the way is missing)
  NotAFile,      // a folder, a pipe, a device: nothing that holds a content to read
  NoPermission,  // the file may not be opened for reading
  TooLarge,      // the content is larger than the limit the caller gave
  IoError,       // opening or reading failed otherwise (a read error, a loop of links, no
                 // descriptor left)
};

struct FileRead {
  ReadStatus status = ReadStatus::IoError;
  std::string bytes;  // the content; empty unless status is Read
  std::string error;  // the reason in words, naming the file; empty when read
  explicit operator bool() const { return status == ReadStatus::Read; }
};

inline constexpr size_t kNoSizeLimit = static_cast<size_t>(-1);

// Reads a whole regular file of at most `maxBytes` bytes. Anything else is
// refused without reading: a pipe or a device could block or never end.
FileRead ReadFile(const std::string& path, size_t maxBytes = kNoSizeLimit);

// ReadFile without a limit, for callers that need only whether it worked:
// false (with the reason, `bytes` untouched) when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// Creates one directory level (and succeeds when it exists already).
WriteResult MakeDirectory(const std::string& path);

// Removes the folder at `path` when it is empty: one that holds anything, or
// a link, stays. True when it was removed.
bool RemoveEmptyFolder(const std::string& path);

}  // namespace varnel::text
