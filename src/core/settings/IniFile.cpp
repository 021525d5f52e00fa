/*
 * Reads and rewrites single INI keys directly on the file's bytes. SplitLines cuts the bytes into
 * views of each line's content and ending, and both ReadIniText and UpdateIniText walk those
 * views. Section and key names are converted into the file's encoding first, so matching happens
 * on file bytes, and a value that is read is converted back to UTF-8. UpdateIniText rebuilds the
 * text from the same views, so lines it does not touch keep their bytes and endings. WriteIniValue
 * wraps it with a read of the whole file and an atomic write.
 */
#include "core/settings/IniFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "core/text/TextRoutines.h"

namespace varnel::settings {
namespace {

// One line of the file: its content and the line ending that followed it.
struct Line {
  // Views into the caller's bytes, valid only while those bytes live.
  std::string_view content;
  std::string_view ending;
};

// The last line may have no "\n", and a bare trailing "\r" then counts as its ending. Example:
// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. Empty input gives no lines at all.
std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) {
      std::string_view content = bytes.substr(pos);
      std::string_view ending;
      if (!content.empty() && content.back() == '\r') {
        ending = content.substr(content.size() - 1);
        content.remove_suffix(1);
      }
      lines.push_back({content, ending});
      break;
    }
    std::size_t end = lf;
    // A "\r" just before the "\n" goes into the ending, so both "\r\n" and "\n" files can be
    // written back unchanged.
    if (end > pos && bytes[end - 1] == '\r') --end;
    lines.push_back({bytes.substr(pos, end - pos), bytes.substr(end, lf + 1 - end)});
    pos = lf + 1;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::AsciiLower(a) == text::AsciiLower(b);
}

// The section name when the line is a section header.
bool SectionHeader(std::string_view line, std::string_view& name) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return false;
  std::size_t close = line.find(']');
  // A "[" without a "]" still counts as a header, with its name running to the end of the line; "[
  // opts ]" names "opts".
  name = TrimBlanks(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

// Key and value when the line is an entry "key=value".
bool Entry(std::string_view line, std::string_view& key, std::string_view& value) {
  // Only the first "=" splits the line, so a value may itself hold "=": "a=b=c" gives key "a" and
  // value "b=c".
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  value = TrimBlanks(line.substr(eq + 1));
  return true;
}

std::string ToFile(std::string_view utf8, IniEncoding encoding) {
  return encoding == IniEncoding::Gbk ? text::Utf8ToGbk(utf8) : std::string(utf8);
}

// Cuts `value` to what the read buffer holds, never leaving half a character.
std::string_view CutToBuffer(std::string_view value, IniEncoding encoding) {
  // One byte is kept back for the buffer's NUL, so at most 10239 bytes of the value are kept.
  const std::size_t limit = kIniReadBufferBytes - 1;
  if (value.size() <= limit) return value;
  std::size_t end = 0;
  while (end < limit) {
    const auto c = static_cast<unsigned char>(value[end]);
    std::size_t width = 1;
    if (encoding == IniEncoding::Gbk) {
      // A GBK lead byte 0x81..0xFE starts a two-byte character, and UTF-8 widths come from the
      // lead byte. A character that would cross the limit is dropped whole, so the cut can fall
      // one to three bytes short of the limit.
      width = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
    } else if (c >= 0xF0) {
      width = 4;
    } else if (c >= 0xE0) {
      width = 3;
    } else if (c >= 0xC0) {
      width = 2;
    }
    if (end + width > limit) break;
    end += width;
  }
  return value.substr(0, end);
}

}  // namespace

std::string ReadIniText(std::string_view fileBytes, std::string_view section, std::string_view key,
                        IniEncoding encoding) {
  // The names are converted once, so the comparison runs on file bytes without converting every
  // line.
  const std::string fileSection = ToFile(section, encoding);
  const std::string fileKey = ToFile(key, encoding);
  bool inSection = false;
  for (const Line& line : SplitLines(fileBytes)) {
    std::string_view name;
    if (SectionHeader(line.content, name)) {
      if (inSection) break;  // the first matching section is the one read
      inSection = EqualNoCase(name, fileSection);
      continue;
    }
    std::string_view k, v;
    if (inSection && Entry(line.content, k, v) && EqualNoCase(k, fileKey)) {
      // Quotes are stripped only when both ends carry the same mark: "\"x\"" gives x, while "\"x'"
      // stays as it is.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
      }
      v = CutToBuffer(v, encoding);
      // Text from a UTF-8 file is sanitized rather than converted.
      return encoding == IniEncoding::Gbk ? text::GbkToUtf8(v) : text::SanitizeUtf8(v);
    }
  }
  return {};
}

std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         IniEncoding encoding) {
  return ReadIniText(ReadSettingsFile(path), section, key, encoding);
}

std::string ReadSettingsFile(const std::string& path, std::string* warning) {
  text::FileRead read = text::ReadFile(path, kMaxSettingsFileBytes);
  // Only TooLarge produces a warning; a missing or unreadable file comes back as empty bytes
  // without one.
  if (read.status == text::ReadStatus::TooLarge && warning)
    *warning = path + " 超过 " + std::to_string(kMaxSettingsFileBytes) + " 字节（设置文件的上限），没有读取，全部使用默认值";
  return std::move(read.bytes);
}

text::Bytes UpdateIniText(std::string_view fileBytes, std::string_view section, std::string_view key,
                          std::string_view value, IniEncoding encoding) {
  const std::string fileSection = ToFile(section, encoding);
  const std::string fileKey = ToFile(key, encoding);
  const std::string entry = fileKey + "=" + ToFile(value, encoding);
  const std::vector<Line> lines = SplitLines(fileBytes);

  // Where the section is, where its key is, and its last non-blank line.
  std::ptrdiff_t sectionLine = -1, keyLine = -1, lastEntry = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (SectionHeader(lines[i].content, name)) {
      // Scanning stops at the next header after the section, so a later section of the same name
      // is never changed, just as the read never looks at it.
      if (sectionLine >= 0) break;
      // lastEntry starts at the header, so an empty section gets the new key directly below its
      // header.
      if (EqualNoCase(name, fileSection)) sectionLine = lastEntry = static_cast<std::ptrdiff_t>(i);
      continue;
    }
    if (sectionLine < 0) continue;
    // Blank lines do not move lastEntry, so a new key goes before any blank lines that end the
    // section.
    if (!TrimBlanks(lines[i].content).empty()) lastEntry = static_cast<std::ptrdiff_t>(i);
    std::string_view k, v;
    if (Entry(lines[i].content, k, v) && EqualNoCase(k, fileKey)) {
      keyLine = static_cast<std::ptrdiff_t>(i);
      // Once the key is found, its line is replaced in place and lastEntry is no longer used.
      break;
    }
  }

  text::Bytes out;
  out.reserve(fileBytes.size() + entry.size() + fileSection.size() + 8);
  auto appendLine = [&](const Line& line) {
    out.append(line.content);
    out.append(line.ending);
  };
  auto endOpenLine = [&](const Line& line) {
    // A line with no ending (the file's last line) or a bare "\r" gets "\r\n" first, so the new
    // text never joins that line.
    if (line.ending.empty() || line.ending == "\r") out.resize(out.size() - line.ending.size()), out += "\r\n";
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto at = static_cast<std::ptrdiff_t>(i);
    if (at == keyLine) {
      out += entry;
      // The replaced line keeps its old ending, so a "\n" file stays "\n" at that line.
      out.append(lines[i].ending);
      continue;
    }
    appendLine(lines[i]);
    if (keyLine < 0 && at == lastEntry) {
      endOpenLine(lines[i]);
      // Added entries always end in "\r\n", whatever the file's other lines use.
      out += entry + "\r\n";
    }
  }
  if (sectionLine < 0) {
    if (!lines.empty()) endOpenLine(lines.back());
    // A missing section is added at the end as a header plus the entry. Example: "x=1" with no
    // final newline becomes "x=1\r\n[s]\r\nk=v\r\n", and an empty file becomes "[s]\r\nk=v\r\n".
    out += "[" + fileSection + "]\r\n" + entry + "\r\n";
  }
  return out;
}

text::WriteResult WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view value, IniEncoding encoding) {
  std::string bytes;
  std::string error;
  if (!text::ReadWholeFile(path, bytes, &error)) {
    struct stat st;
    // The write goes on from empty text only when stat reports ENOENT. A file that stat finds, or
    // any other stat error, stops it.
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
      // Writing now would replace a file we could not read with one key.
      return {false, error.empty() ? std::string(std::strerror(errno)) : error};
    }
    bytes.clear();
  }
  return text::WriteFileAtomically(path, UpdateIniText(bytes, section, key, value, encoding));
}

}  // namespace varnel::settings
