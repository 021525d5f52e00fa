#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <iconv.h>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/text/Gbk.h"
#include "core/text/TextRoutines.h"

using namespace varnel::text;

TEST(Gbk, RoundTripsChineseAndAscii) {
  const std::string text = "连衣裙 2015 新款「」￥";
  const Bytes gbk = Utf8ToGbk(text);
  EXPECT_EQ(gbk.substr(0, 2), "\xC1\xAC");  // 连
  EXPECT_EQ(GbkToUtf8(gbk), text);
}

TEST(Gbk, UnmappableCharactersBecomeQuestionMarks) {
  // An emoji and a Hangul syllable have no GBK form; each becomes one "?".
  EXPECT_EQ(Utf8ToGbk("a😀b한c"), "a?b?c");
}

// A text that is not valid UTF-8 converts as a whole through the converter:
// each bad sequence, wherever it stands among good characters, one "?".
TEST(Gbk, BadSequencesAmongCharactersBecomeQuestionMarks) {
  const std::string zhong = Utf8ToGbk("中");
  const struct {
    std::string utf8, gbk;
  } cases[] = {
      {"中\x80"
       "b",
       zhong + "?b"},                             // a stray continuation byte
      {"中\xE4\xB8", zhong + "?"},                // a character cut off at the end
      {"中\xED\xA0\x80中", zhong + "?" + zhong},  // a surrogate
      {"中\xE0\x80\x80", zhong + "?"},            // an overlong form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(Utf8ToGbkInPlace(std::string(c.utf8)), c.gbk) << c.utf8;
  }
}

// Converted in its own buffer, a text gives what the copying conversion
// gives, on random mixes of ASCII runs, characters of every length, those
// GBK lacks and bad bytes (after which the converter takes over).
TEST(Gbk, InPlaceAgreesWithTheCopy) {
  const std::string pieces[] = {"a", "0123456789abcdefghij", "中", "文字", "é", "😀", "한", "\xFF", "\xE4\xB8", "\xED\xA0\x80",
                                "，", "—"};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1), length(0, 24);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    ASSERT_EQ(Utf8ToGbkInPlace(std::string(text)), Utf8ToGbk(text)) << text;
  }
}

// Bad bytes found wherever they stand, inside or after a run of ASCII that
// is read eight bytes at a time; valid text converts by runs as a whole.
TEST(Gbk, BadBytesAroundLongAsciiRuns) {
  const struct {
    std::string raw;
    std::string sanitized;
  } cases[] = {
      {"abcdefg\xFF", "abcdefg\xEF\xBF\xBD"},
      {"abcdefgh\xFFijklmnop", "abcdefgh\xEF\xBF\xBDijklmnop"},
      {"abcdefghi\xE4\xB8", "abcdefghi\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\x80"
       "abcdefghijklmnop\xED\xA0\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "abcdefghijklmnop\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"0123456789abcdef中文0123456789abcdef", "0123456789abcdef中文0123456789abcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitizeUtf8(c.raw), c.sanitized) << c.raw;
    EXPECT_EQ(IsValidUtf8(c.raw), c.raw == c.sanitized) << c.raw;
  }
  EXPECT_EQ(Utf8ToGbk("<p style=\"x\">连衣裙，2015 新款 😀</p>\n"),
            "<p style=\"x\">" + Utf8ToGbk("连衣裙") + Utf8ToGbk("，") + "2015 " + Utf8ToGbk("新款") + " ?</p>\n");
}

// The validity check, which reads Chinese text three bytes at a time, against
// the rules of UTF-8 written out plainly, on random mixes of good and bad
// sequences of every length.
TEST(Gbk, ValidityAgreesWithTheRulesOfUtf8) {
  auto plainlyValid = [](const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      size_t len = c < 0x80                 ? 1
                   : c >= 0xC2 && c <= 0xDF ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
      if (len == 0 || i + len > s.size()) return false;
      std::uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
      for (size_t k = 1; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
      }
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      i += len;
    }
    return true;
  };
  const std::string pieces[] = {"a",
                                "abcdefgh",
                                "中",
                                "é",
                                "😀",
                                "\xED\x9F\xBF",
                                "\xED\xA0\x80",
                                "\xE0\xA0\x80",
                                "\xE0\x9F\xBF",
                                "\xEF\xBF\xBF",
                                "\xE4\xB8",
                                "\xC1\xBF",
                                "\x80",
                                "\xF4\x90\x80\x80",
                                "\xC3",
                                "\xE4"};
  std::mt19937 random(8);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1), length(0, 12);
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (size_t n = length(random); n > 0; --n) s += pieces[piece(random)];
    ASSERT_EQ(IsValidUtf8(s), plainlyValid(s)) << s;
    valid += plainlyValid(s);
  }
  EXPECT_GT(valid, 1000);
}

// Every character of the Basic Multilingual Plane and beyond converts as
// the system's converter converts it alone, "?" where GBK lacks it.
TEST(Gbk, EveryCharacterAsTheConverterGivesIt) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string text, expected;
  auto add = [&](std::uint32_t cp) {
    std::string c;
    if (cp < 0x800) {
      c = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
      c = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
           static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      c = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
    char buffer[16];
    char* in = c.data();
    size_t inLeft = c.size(), outLeft = sizeof buffer;
    char* out = buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool converted = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
    text += c + "a";
    expected += (converted ? std::string(buffer, out) : std::string("?")) + "a";
  };
  for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF) add(cp);
  add(0x1F600);
  iconv_close(cd);
  EXPECT_TRUE(Utf8ToGbk(text) == expected);
  EXPECT_TRUE(Utf8ToGbkInPlace(std::move(text)) == expected);
}

// The text as the system's converter gives it in one call: on a sequence it
// refuses, "?" and the bytes the lead byte announces are skipped.
std::string ByTheConverter(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out;
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char buffer[256];
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(buffer, to);
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    const unsigned char lead = static_cast<unsigned char>(*in);
    const size_t announced = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 && lead < 0xE0 ? 2 : 1;
    const size_t skip = std::min(inLeft, announced);
    out += "?";
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// Runs of ASCII of every length up to forty around every kind of character,
// a run of Chinese (which moves the writing further behind the reading when
// converted in place), bad bytes right after a run, and texts that end in the
// middle of a run or of a character: both conversions give what the
// converter gives.
TEST(Gbk, RunsOfEveryLengthAroundEveryKindOfCharacter) {
  const std::string ascii = "<p style=\"margin:0\">Soft, breathable cotton.</p>";
  // "\xE0\x83\xA9" is "é" in an overlong form: not valid, though GBK has "é".
  const std::string middles[] = {"中", "é", "€", "😀", "한", "\xFF", "\x80", "\xE4\xB8", "\xED\xA0\x80", "\xE0\x83\xA9",
                                 "纯棉面料，舒适透气，做工精细版型修身"};
  int cases = 0;
  for (const std::string& middle : middles)
    for (size_t before = 0; before <= 40; ++before)
      for (size_t after = 0; after <= 40; ++after) {
        const std::string text = ascii.substr(0, before) + middle + ascii.substr(0, after) + middle + "中文" +
                                 ascii.substr(0, before % 7);
        const std::string expected = ByTheConverter(text);
        ASSERT_EQ(Utf8ToGbk(text), expected) << text;
        ASSERT_EQ(Utf8ToGbkInPlace(std::string(text)), expected) << text;
        const std::string cut = ascii.substr(0, before) + middle + "中文字" + ascii.substr(0, after);
        for (const size_t end : {cut.size(), cut.size() - after - 1, cut.size() - after - 2}) {
          ASSERT_EQ(Utf8ToGbk(cut.substr(0, end)), ByTheConverter(cut.substr(0, end))) << end;
          ASSERT_EQ(Utf8ToGbkInPlace(cut.substr(0, end)), ByTheConverter(cut.substr(0, end))) << end;
        }
        ++cases;
      }
  EXPECT_EQ(cases, 11 * 41 * 41);
}

TEST(Gbk, BadGbkInputNeverCrashes) {
  const std::vector<std::string> inputs = {"\x81", "\xFF\xFF", "ab\x81", "\x80\x30\x81\x40", std::string("\0\x81", 2)};
  for (const auto& in : inputs) {
    std::string out = GbkToUtf8(in);
    EXPECT_EQ(SanitizeUtf8(out), out) << "output must be valid UTF-8";
  }
  EXPECT_EQ(GbkToUtf8("ab\x81"), "ab\xEF\xBF\xBD");
}

TEST(Gbk, Utf16LeWithSurrogates) {
  EXPECT_EQ(Utf8ToUtf16Le("A中"), std::string("A\0\x2D\x4E", 4));
  EXPECT_EQ(Utf8ToUtf16Le("😀"), std::string("\x3D\xD8\x00\xDE", 4));
}

// Every character of a converted text points back at the bytes it came from:
// the input up to that offset converts to the converted text up to the
// character. Bad lead and trail bytes and a cut-off character included.
TEST(Gbk, OffsetsInConvertedTextPointBackIntoTheInput) {
  const Bytes gbk = Utf8ToGbk("a中b文") + "\x81\x7F\xFF" + Utf8ToGbk("字") + "\xD6";
  const std::string fromGbk = GbkToUtf8(gbk);
  const std::string raw =
      "a\xFF中\xE4\xB8"
      "b\xC0\x80\xED\xA0\x80z\xF0";
  const std::string sanitized = SanitizeUtf8(raw);
  ASSERT_NE(fromGbk.find("\xEF\xBF\xBD"), std::string::npos);
  for (size_t at = 0; at <= fromGbk.size(); ++at) {
    if (at < fromGbk.size() && (fromGbk[at] & 0xC0) == 0x80) continue;  // inside a character
    EXPECT_EQ(GbkToUtf8(gbk.substr(0, GbkOffsetOf(gbk, at))), fromGbk.substr(0, at)) << at;
  }
  for (size_t at = 0; at <= sanitized.size(); ++at) {
    if (at < sanitized.size() && (sanitized[at] & 0xC0) == 0x80) continue;
    EXPECT_EQ(SanitizeUtf8(raw.substr(0, RawOffsetOfSanitized(raw, at))), sanitized.substr(0, at)) << at;
  }
  EXPECT_EQ(GbkOffsetOf(gbk, 2), 1u);  // inside 中: where 中 starts
  EXPECT_EQ(GbkOffsetOf(gbk, fromGbk.size() + 5), gbk.size());
}

TEST(Trim, AsciiAndFullWidthSpacesOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  abc  ", "abc"}, {"　 abc　　", "abc"}, {"\tabc\r\n", "\tabc\r\n"}, {"", ""}, {"　", ""}, {" a　b ", "a　b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Trim(in), want) << in;
}

TEST(NumberValue, LeadingDecimalNumber) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"12.5元", 12.5},       {"abc", 0}, {"", 0},     {"  7", 7}, {"-3.25x", -3.25}, {"0.00000001", 0},
      {"0.000001", 0.000001}, {"1e5", 1}, {".5", 0.5},
  };
  for (const auto& [in, want] : cases) EXPECT_DOUBLE_EQ(NumberValue(in), want) << in;
  EXPECT_EQ(IntegerValue("42页"), 42);
  EXPECT_EQ(IntegerValue("x42"), 0);
}

TEST(SliceBetween, CaseSensitiveWithOptionalMarkers) {
  const std::string line = "Set-Cookie: a=1; path=/";
  EXPECT_EQ(SliceBetween(line, "Set-Cookie: ", ";"), "a=1");
  EXPECT_EQ(SliceBetween(line, "set-cookie: ", ";"), "");
  EXPECT_EQ(SliceBetween(line, "Set-Cookie: ", ""), "a=1; path=/");
  EXPECT_EQ(SliceBetween(line, "", ";"), "Set-Cookie: a=1");
  EXPECT_EQ(SliceBetween(line, "Set-Cookie: ", "#"), "");
  EXPECT_EQ(SliceBetween(line, "", ""), "");
}

TEST(TextBetween, Table) {
  struct Case {
    std::string text, before, after, want;
  };
  const std::vector<Case> cases = {
      {"var offer_id:\"123\",x", "offer_id:#引号", "#引号,", "123"},
      {"<TITLE>连衣裙</Title>", "<title>", "</title>", "连衣裙"},
      {"abc", "", "b", "a"},       // an empty before matches at the start
      {"", "", "b", ""},           // ... of a non-empty text only
      {"abc", "a", "", ""},        // an empty after always gives empty text
      {"abc", "x", "c", ""},       // missing opening marker
      {"abcd", "b", "x", ""},      // missing closing marker
      {"a1b a2b", "a", "b", "1"},  // first occurrence
      {"offer-count\">12</em>条", "offer-count#引号>", "</em>条", "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextBetween(c.text, c.before, c.after), c.want) << c.text;
}

TEST(PageText, DeclaredCharsetOrGbk) {
  EXPECT_EQ(PageText(Utf8ToGbk("<html>女装</html>")), "<html>女装</html>");
  EXPECT_EQ(PageText("<meta charset=\"utf-8\">女装"), "<meta charset=\"utf-8\">女装");
  EXPECT_EQ(PageText(std::string("a\0b", 3)), "a b");
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>女</a>";
  EXPECT_EQ(PageText(xml), xml);
  EXPECT_EQ(DeclaredCharset("<meta http-equiv=Content-Type content=\"text/html; charset=GBK\">"), "gbk");

  // Undeclared: UTF-8 when the bytes plainly are, GBK otherwise (the GBK
  // bytes of "页" happen to form one valid two-byte UTF-8 sequence).
  EXPECT_EQ(PageText("<title>女式风衣 - 阿里巴巴</title>"), "<title>女式风衣 - 阿里巴巴</title>");
  EXPECT_EQ(PageText(Utf8ToGbk("<b>页</b>")), "<b>页</b>");
  EXPECT_EQ(PageText(Utf8ToGbk("价格：￥12")), "价格：￥12");
}

TEST(TextBeforeAfterLast, Separators) {
  EXPECT_EQ(TextBefore("1-99", "-"), "1");
  EXPECT_EQ(TextBefore("≥100", "-"), "");
  EXPECT_EQ(TextAfterLast("≥100", "≥"), "100");
  EXPECT_EQ(TextAfterLast("a/b/c", "/"), "c");
  EXPECT_EQ(TextAfterLast("abc", "/"), "");
}

TEST(LogTimestamp, DropsTrailingZeroFields) {
  const std::vector<std::tuple<int, int, int, std::string>> cases = {
      {6, 15, 18, "2015年9月24日6时15分18秒"}, {6, 15, 0, "2015年9月24日6时15分"},
      {6, 0, 0, "2015年9月24日6时"},           {0, 0, 0, "2015年9月24日"},
      {0, 0, 5, "2015年9月24日0时0分5秒"},     {0, 7, 0, "2015年9月24日0时7分"},
  };
  for (const auto& [h, m, s, want] : cases) EXPECT_EQ(LogTimestampOf(2015, 9, 24, h, m, s), want);
  EXPECT_NE(LogTimestamp().find("年"), std::string::npos);
}

// The stamp follows the local clock from one second to the next, on the
// thread that stamped before and on a new one.
TEST(LogTimestamp, FollowsTheClockAcrossSeconds) {
  auto expected = [](std::time_t second) {
    std::tm tm{};
    localtime_r(&second, &tm);
    return LogTimestampOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  };
  auto nowSecond = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  auto checkNow = [&] {
    // A stamp taken while the second turns is not comparable: take another.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::time_t before = nowSecond();
      const std::string stamp = LogTimestamp();
      if (nowSecond() == before) return stamp == expected(before);
    }
    return false;
  };
  EXPECT_TRUE(checkNow());
  const std::time_t first = nowSecond();
  while (nowSecond() == first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(checkNow());
  bool onNewThread = false;
  std::thread([&] { onNewThread = checkNow(); }).join();
  EXPECT_TRUE(onNewThread);
}

TEST(UnixTimeText, FromEightOClockLocal) {
  EXPECT_EQ(UnixTimeTextOf(1970, 1, 1, 8, 0, 59, 0, false), "59");
  EXPECT_EQ(UnixTimeTextOf(1970, 1, 1, 8, 0, 1, 250, true), "1250");
  EXPECT_EQ(UnixTimeTextOf(2015, 9, 24, 14, 15, 18, 0, false), "1443075318");
  const std::string now = UnixTimeText(false);
  EXPECT_GT(std::stoll(now), 1700000000LL);
  EXPECT_GE(UnixTimeText(true).size(), now.size() + 3);
}

TEST(Md5Text, OverGbkBytes) {
  EXPECT_EQ(Md5Text32(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Text32("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Text16("abc"), "3cd24fb0d6963f7d");
  // "中" is D6 D0 in GBK: the digest is over those two bytes, not the UTF-8 ones.
  EXPECT_EQ(Md5Text32("中"), "5301da37e5ffca1823a5cef67488d4bf");
  EXPECT_NE(Md5Text32("中"), "aab9e1de16f38176f86d7a92ba337a8d");  // MD5 of E4 B8 AD
}

TEST(PercentEncodeGbk, EveryByteUpperHex) {
  EXPECT_EQ(PercentEncodeGbk("图片"), "%CD%BC%C6%AC");
  EXPECT_EQ(PercentEncodeGbk("a\n"), "%61%0A");
}

TEST(SniffImageType, EveryRow) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("\xFF\xD8\xFF\xE0", 4), "jpg"},
      {std::string("\x00\x00\x10\x00\x00", 5), "tga"},
      {"GIF89a", "gif"},
      {"GIF87a", "gif"},
      {"\x89PNG\r\n\x1A\n", "png"},
      {"BM6\x01", "bmp"},
      {std::string("MM\x00*", 4), "tiff"},
      {"II*", "tiff"},
      {std::string("\x00\x00\x01\x00\x01\x00\x20\x20", 8), "ico"},
      {"FORM", "iff"},
      {std::string("RIFF\x10\x00\x00\x00WEBP", 12), "ani"},
      {"", ".JPG"},
      {"<!DOCTYPE html>", "3C21444F43.JPG"},
      {"\x0A\x0B", "AB.JPG"},
  };
  for (const auto& [data, want] : cases) EXPECT_EQ(SniffImageType(data), want) << data;
}

TEST(TextRoutines, FindNoCase) {
  const struct {
    std::string_view haystack, needle;
    size_t from, at;
  } cases[] = {
      {"xx<IMG src", "<img ", 0, 2},
      {"Background background", "BACKGROUND", 0, 0},
      {"Background background", "background", 1, 11},
      {"bAcK bAc", "bac", 0, 0},
      {"aaaB", "b", 0, 3},  // the other case comes first
      {"bB", "B", 1, 1},
      {"abc", "abcd", 0, std::string_view::npos},
      {"abc", "C", 0, 2},  // at the last place
      {"abc", "c", 3, std::string_view::npos},
      {"abc", "", 3, 3},
      {"\xE4\xB8\xAD url(x)", "URL(", 0, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindNoCase(c.haystack, c.needle, c.from), c.at) << c.haystack << " / " << c.needle;
}

// Against a plain search over lowered copies, on random texts dense with the
// needles' first bytes in both cases, so that the pairs the search compares
// sixteen at a time fall on every place of a block, its end and the text's.
TEST(TextRoutines, FindNoCaseAgreesWithASearchOfLoweredCopies) {
  const std::string_view needles[] = {"<img ", "bac", "<I", "\"http://", "a", "zz"};
  const char bytes[] = "<<iImMgG  bBaAcC\"hHtTpP:/xzZ";
  std::mt19937 random(25);
  std::uniform_int_distribution<size_t> byte(0, sizeof bytes - 2), length(0, 70);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += bytes[byte(random)];
    const std::string lowered = AsciiLower(text);
    for (const std::string_view needle : needles)
      for (size_t from : {size_t{0}, size_t{1}, size_t{17}})
        ASSERT_EQ(FindNoCase(text, needle, from), lowered.find(AsciiLower(needle), from))
            << text << " / " << needle << " from " << from;
  }
}

// In long plain text, where the search passes over sixty-four places at a
// time: found at every place, behind a near miss, and not past the end.
TEST(TextRoutines, FindNoCaseInLongPlainText) {
  for (size_t at = 0; at + 5 <= 200; ++at) {
    std::string text(200, 'x');
    text.replace(at, 5, "<ImG ");
    if (at >= 3) text.replace(at - 3, 3, "<IM");  // a near miss just before
    EXPECT_EQ(FindNoCase(text, "<img "), at) << at;
    EXPECT_EQ(FindNoCase(text, "<img x"), at + 5 < 200 ? at : std::string_view::npos) << at;
    EXPECT_EQ(FindNoCase(text, "<img ", at + 1), std::string_view::npos) << at;
  }
}

// Found wherever it stands against a block of sixteen, and never before
// `from`.
TEST(FindAnyByte, FirstOfTheSetAtEveryPosition) {
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 40u}) {
    for (size_t at = 0; at < size; ++at) {
      std::string text(size, 'x');
      text[at] = at % 2 ? '"' : '\n';
      EXPECT_EQ(FindAnyByte(text, "&,\n\""), at) << size << " " << at;
      EXPECT_EQ(FindAnyByte(text, "&,\n\"", at + 1), std::string_view::npos) << size << " " << at;
      EXPECT_EQ(FindAnyByte(text, "h_"), std::string_view::npos);
    }
  }
  EXPECT_EQ(FindAnyByte("中文 h and _", "_h"), 7u);
}
