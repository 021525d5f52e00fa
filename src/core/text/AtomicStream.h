#pragma once
// A file written piece by piece and still whole or not at all: the pieces go
// to a temporary file beside the target, which replaces the target only when
// every piece is written and on the disk. For files too large to hold in
// memory at once (a package assembled row by row).
//
// The temporary file is named like those of WriteFileAtomically: the target's
// name, the mark kTemporaryMark and six letters or digits. A process killed while writing
// leaves it behind; TemporaryFilesOf and TemporaryFilesIn find such files,
// and those StreamedFile leaves too.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/text/AtomicFile.h"

namespace varnel::text {

class AtomicFileStream {
 public:
  AtomicFileStream() = default;
  ~AtomicFileStream();  // an uncommitted temporary file is removed
  AtomicFileStream(const AtomicFileStream&) = delete;
  AtomicFileStream& operator=(const AtomicFileStream&) = delete;

  // Begins a new content for `path`. A symbolic link stays a link and the
  // file it points to is replaced; `mode` is the mode of a file that did not
  // exist, an existing file keeps its own (as WriteFileAtomically does).
  WriteResult Open(const std::string& path, mode_t mode = 0644);
  // Appends bytes to the new content.
  WriteResult Write(std::string_view bytes);
  // Puts the new content on the disk and in place of the target, and the
  // folder's new entry on the disk too.
  WriteResult Commit();
  // Drops the new content; the target stays as it was.
  void Abandon();

 private:
  WriteResult Fail(const std::string& error);

  int m_fd = -1;
  off_t m_written = 0;     // bytes of the new content so far
  off_t m_handedOver = 0;  // of those, the bytes the disk was asked to take
  std::string m_target;    // the file the rename replaces
  std::string m_temp;
  std::string m_path;  // as the caller named it, for messages
  mode_t m_mode = 0644;
};

// True when `name` (a file name without folder) is a temporary file of the
// writers of text/: "<name>.varnel-tmp-" and six letters or digits
// (WriteFileAtomically, AtomicFileStream), or "[<name>].varnel-tmp-" and
// twelve lower-case letters or
// digits (StreamedFile).
bool IsTemporaryFileName(std::string_view name);

// The temporary files left beside `path` by writes of that file (the link
// target's, when `path` is a symbolic link): regular files only.
std::vector<std::string> TemporaryFilesOf(const std::string& path);
// Every temporary file directly in `folder`: regular files only.
std::vector<std::string> TemporaryFilesIn(const std::string& folder);

// Puts the entries of the folder that holds `path` on the disk (after a file
// in it was created, renamed or removed).
WriteResult SyncFolderOf(const std::string& path);

}  // namespace varnel::text
