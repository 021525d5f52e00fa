#pragma once
// Reading what a copy run wrote: a file's bytes, how often a text occurs, an
// item's package rows and the local picture addresses that name no file.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text/AtomicFile.h"

namespace varnel::support {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::string bytes;
  text::ReadWholeFile(path.string(), bytes);
  return bytes;
}

// How often `part` occurs in `text`, occurrences not overlapping.
inline std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The package rows of the item with this subject (its title begins the row).
inline std::size_t RowsOf(const std::string& package, const std::string& subject) {
  return CountOf(package, "\n\"" + subject + "\",");
}

// Every file:// address of a package (read as UTF-8) that names no file.
inline std::vector<std::string> MissingLocalPictures(const std::string& package) {
  std::vector<std::string> missing;
  for (std::size_t at = package.find("file://"); at != std::string::npos; at = package.find("file://", at + 7)) {
    const std::string path = package.substr(at + 7, package.find('"', at) - at - 7);
    if (!std::filesystem::is_regular_file(path)) missing.push_back(path);
  }
  return missing;
}

}  // namespace varnel::support
