#pragma once
// A small INI module in the manner of the private-profile functions: read one
// key of one section, or write one key and keep every other line of the file
// as it was. options.ini is GBK on disk, service.ini UTF-8; text in and out of
// this module is UTF-8.

#include <string>
#include <string_view>

#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace varnel::settings {

enum class IniEncoding { Gbk, Utf8 };

// The read buffer of the private-profile functions: a value keeps at most
// this many bytes less one (its terminating NUL), counted in the file's encoding.
inline constexpr std::size_t kIniReadBufferBytes = 10240;

// The value of `key` in `section` of the INI text `fileBytes` (section and key
// names compare without ASCII case; spaces around names and values and one
// pair of enclosing quotes are dropped). Empty when the section or key is missing.
std::string ReadIniText(std::string_view fileBytes, std::string_view section, std::string_view key,
                        IniEncoding encoding = IniEncoding::Gbk);

// The most bytes a settings file (service.ini, options.ini) may hold: a
// larger one is not read at all, and every key keeps its default.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// The text of a settings file, read to kMaxSettingsFileBytes. Empty when the
// file is missing or unreadable, and when it is larger; then `warning` (may
// be null) says so, naming the file and the cap.
std::string ReadSettingsFile(const std::string& path, std::string* warning = nullptr);

// The same read from a file; a missing, unreadable or too large file reads as
// empty text.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         IniEncoding encoding = IniEncoding::Gbk);

// `fileBytes` with `key` of `section` set to `value`: the key's line is
// replaced in place, a missing key goes after the section's last entry, a
// missing section is added at the end. Every other line stays byte for byte.
text::Bytes UpdateIniText(std::string_view fileBytes, std::string_view section, std::string_view key,
                          std::string_view value, IniEncoding encoding = IniEncoding::Gbk);

// Writes one key into the file (created when missing) through the atomic
// writer. A file that exists but cannot be read is left alone and reported.
text::WriteResult WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view value, IniEncoding encoding = IniEncoding::Gbk);

}  // namespace varnel::settings
