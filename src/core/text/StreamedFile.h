#pragma once
// A file written in pieces that appears whole under its name or not at all.
// The pieces go into a file that has no name yet, in the folder it is meant
// for; the name is given at the end, when it is known (a downloaded
// picture's type decides its extension). A file dropped on the way leaves
// nothing behind.
//
// Meant for files the program can make again (downloaded pictures): nothing
// is flushed to the disk, so after a power loss such a file may be empty, as
// with Durability::Replaceable. Where the file system supports it the
// unnamed file is an anonymous one (O_TMPFILE) that is linked in at the end;
// elsewhere a hidden temporary file beside the target is renamed.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/AtomicFile.h"

namespace varnel::text {

class StreamedFile {
 public:
  StreamedFile() = default;
  ~StreamedFile() { Discard(); }
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;
  StreamedFile(StreamedFile&& other) noexcept;
  StreamedFile& operator=(StreamedFile&& other) noexcept;

  // Starts an unnamed file in `folder` (which must exist); false, with the
  // reason, when it cannot be created. A file already open is dropped first.
  bool Open(const std::string& folder, std::string* error = nullptr);
  // Appends bytes; false, with the reason, when they cannot be written (a
  // full disk). The file stays open: the caller drops it or tries again.
  bool Append(std::string_view bytes, std::string* error = nullptr);
  // Gives the file the name `name` (a plain file name, no folder) in its
  // folder, replacing a file of that name as WriteFileAtomically does: a
  // symbolic link stays a link and the file it points to is replaced, and
  // an existing file keeps its permissions; a new file has mode 0644. The
  // object is closed afterwards, whatever the result.
  WriteResult Commit(const std::string& name);
  // Drops the unnamed file, if any.
  void Discard();

  bool IsOpen() const { return m_fd >= 0; }
  // Bytes appended since Open.
  std::uint64_t Size() const { return m_size; }

 private:
  int m_fd = -1;
  std::string m_folder;
  std::string m_tempPath;  // the named temporary file, when no anonymous one could be made
  std::uint64_t m_size = 0;
};

// What WriteNewFile did.
enum class NewFileResult {
  Written,  // the file exists now with the bytes
  Exists,   // a file (or link) of that name was there: nothing changed
  Failed,   // it could not be written: nothing is left behind
};

// Writes `bytes`, already whole in memory, as the new file `name` (a plain
// file name) in `folder`, in one write and with no unnamed file first: the
// cheap way for a small downloaded picture, whose body came in one piece.
// A name that is taken is left alone (Exists), for StreamedFile to replace
// it as it replaces any file. The file has mode 0644 as StreamedFile's
// have, and like them is not flushed to the disk. A write that fails takes
// the file away again; only a process killed inside that one write can
// leave a shorter file, which the next run, finding the name taken,
// replaces whole.
NewFileResult WriteNewFile(const std::string& folder, const std::string& name, std::string_view bytes,
                           std::string* error = nullptr);

}  // namespace varnel::text
