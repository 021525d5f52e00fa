#pragma once
// The one way the program writes a file: a temporary file beside the target,
// flushed, then renamed over it, so a reader sees the old file or the new one,
// never half of one.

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

// Reads a whole file; false (with the reason) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// Creates one directory level (and succeeds when it exists already).
WriteResult MakeDirectory(const std::string& path);

}  // namespace varnel::text
