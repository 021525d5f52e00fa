#include "text/Gbk.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <string>

namespace varnel::text {
namespace {

// One iconv descriptor per thread and direction: descriptors carry shift state
// and must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Runs the conversion; on a sequence the target cannot hold (or the source
// does not allow) it writes `replacement` and skips `skip(input)` bytes.
template <typename SkipFn>
std::string Convert(Converter& conv, std::string_view input, std::string_view replacement, SkipFn skip) {
  std::string out;
  if (!conv.ok()) return std::string(input);
  iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  out.reserve(input.size() * 2 + 16);
  char buffer[4096];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(conv.get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end): replace and go on.
    size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
    if (n == 0) n = 1;
    out.append(replacement);
    in += n;
    inLeft -= n;
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

Converter& ToGbk() {
  thread_local Converter conv("GBK", "UTF-8");
  return conv;
}
Converter& FromGbk() {
  thread_local Converter conv("UTF-8", "GBK");
  return conv;
}

}  // namespace

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t len = Utf8SequenceLength(c);
    bool valid = (c < 0x80) || (len > 1 && i + len <= bytes.size());
    if (valid && len > 1) {
      for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) valid = false;
      if (valid) {
        // Reject overlong forms, surrogates and values past U+10FFFF.
        unsigned char c1 = static_cast<unsigned char>(bytes[i + 1]);
        if (len == 2 && c < 0xC2) valid = false;
        if (len == 3 && c == 0xE0 && c1 < 0xA0) valid = false;
        if (len == 3 && c == 0xED && c1 >= 0xA0) valid = false;
        if (len == 4 && c == 0xF0 && c1 < 0x90) valid = false;
        if (len == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90))) valid = false;
      }
    }
    if (valid) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += 1;
    }
  }
  return out;
}

Bytes Utf8ToGbk(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return Bytes(utf8);
  return Convert(ToGbk(), utf8, "?",
                 [](std::string_view rest) { return Utf8SequenceLength(static_cast<unsigned char>(rest[0])); });
}

std::string GbkToUtf8(std::string_view gbk) {
  bool ascii = true;
  for (unsigned char c : gbk)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(gbk);
  return Convert(FromGbk(), gbk, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; });
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset) {
  std::string name;
  for (char c : charset) name += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  if (name == "utf-8" || name == "utf8") return SanitizeUtf8(bytes);
  if (name.empty() || name == "gbk" || name == "gb2312" || name == "cp936" || name == "x-gbk" || name == "windows-936")
    return GbkToUtf8(bytes);
  Converter conv("UTF-8", name.c_str());
  if (!conv.ok()) return GbkToUtf8(bytes);
  return SanitizeUtf8(Convert(conv, bytes, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; }));
}

Bytes Utf8ToUtf16Le(std::string_view utf8) {
  Bytes out;
  out.reserve(utf8.size() * 2);
  std::string clean = SanitizeUtf8(utf8);
  auto put = [&out](unsigned unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
  };
  size_t i = 0;
  while (i < clean.size()) {
    unsigned char c = static_cast<unsigned char>(clean[i]);
    size_t len = Utf8SequenceLength(c);
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace varnel::text
