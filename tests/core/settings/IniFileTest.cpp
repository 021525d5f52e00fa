#include "core/settings/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFolder.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

using namespace varnel;
using settings::IniEncoding;

TEST(IniFile, ReadsOneKeyAsThePrivateProfileFunctionsDo) {
  const std::string file =
      "; comment\r\n"
      "[Other]\r\n"
      "download=wrong\r\n"
      "[ dl_pic ]\r\n"
      "  Download =  yes  \r\n"
      "quoted=\"a b \"\r\n"
      "empty=\r\n"
      "noequals\r\n"
      "[DL_PIC]\r\n"
      "later=second section is not read\n"
      "[SAVE]\n"
      "type=4";
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"DL_PIC", "download", "yes"},  // names without case, blanks dropped
      {"DL_PIC", "quoted", "a b "},   // one pair of quotes dropped
      {"DL_PIC", "empty", ""},       {"DL_PIC", "noequals", ""},
      {"DL_PIC", "missing", ""},     {"DL_PIC", "later", ""},  // only the first matching section counts
      {"NOPE", "download", ""},      {"SAVE", "type", "4"},    // last line without a line end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::ReadIniText(file, c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(settings::ReadIniValue("/nonexistent/options.ini", "DL_PIC", "download"), "");
}

TEST(IniFile, ReadsGbkOnDiskAsUtf8) {
  const std::string file = text::Utf8ToGbk("[DL_PIC]\r\ndownload=真\r\nqcllr=http://例子/\r\n");
  EXPECT_EQ(settings::ReadIniText(file, "DL_PIC", "download"), "真");
  EXPECT_EQ(settings::ReadIniText(file, "DL_PIC", "qcllr"), "http://例子/");
}

TEST(IniFile, LongValuesAreCutAtTheReadBuffer) {
  const std::string ascii(20000, 'x');
  EXPECT_EQ(settings::ReadIniText("[s]\nk=" + ascii + "\n", "s", "k").size(), 10239u);

  // 5119 two-byte characters fill 10238 bytes; the next character does not fit
  // in the one byte left and is dropped whole.
  std::string chinese;
  for (int i = 0; i < 6000; ++i) chinese += "中";
  const std::string value = settings::ReadIniText("[s]\nk=" + text::Utf8ToGbk(chinese) + "\n", "s", "k");
  EXPECT_EQ(value.size(), 5119u * 3);
  EXPECT_EQ(value, chinese.substr(0, 5119u * 3));

  // UTF-8 (service.ini): 3413 three-byte characters fill 10239 bytes exactly.
  const std::string utf8 = settings::ReadIniText("[s]\nk=" + chinese + "\n", "s", "k", IniEncoding::Utf8);
  EXPECT_EQ(utf8.size(), 3413u * 3);
}

TEST(IniFile, UpdateKeepsEveryOtherLine) {
  const std::string file = "; keep me\r\n[DL_PIC]\r\ndownload=假\r\nfall=3\r\n\r\n[SAVE]\ntype=4\n";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* expected;
  } cases[] = {
      // replaced in place, line end kept
      {"DL_PIC", "FALL", "1", "; keep me\r\n[DL_PIC]\r\ndownload=假\r\nFALL=1\r\n\r\n[SAVE]\ntype=4\n"},
      // a new key goes after the section's last entry, before the blank line
      {"DL_PIC", "qcl", "2", "; keep me\r\n[DL_PIC]\r\ndownload=假\r\nfall=3\r\nqcl=2\r\n\r\n[SAVE]\ntype=4\n"},
      // a new key at the end of the last section
      {"SAVE", "other", "x", "; keep me\r\n[DL_PIC]\r\ndownload=假\r\nfall=3\r\n\r\n[SAVE]\ntype=4\nother=x\r\n"},
      // a new section at the end
      {"NEW", "k", "v", "; keep me\r\n[DL_PIC]\r\ndownload=假\r\nfall=3\r\n\r\n[SAVE]\ntype=4\n[NEW]\r\nk=v\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::GbkToUtf8(settings::UpdateIniText(text::Utf8ToGbk(file), c.section, c.key, c.value)), c.expected)
        << c.section << "/" << c.key;
  }
  // A file whose last line has no line end gets one before a new line.
  EXPECT_EQ(settings::UpdateIniText("[a]\nx=1", "a", "y", "2"), "[a]\nx=1\r\ny=2\r\n");
  EXPECT_EQ(settings::UpdateIniText("", "a", "y", "2"), "[a]\r\ny=2\r\n");
}

TEST(IniFile, WritesGbkThroughTheAtomicWriterAndReadsBack) {
  TestFolder folder;
  const std::string path = folder / "options.ini";
  ASSERT_TRUE(settings::WriteIniValue(path, "DL_PIC", "download", "真"));
  ASSERT_TRUE(settings::WriteIniValue(path, "DL_PIC", "qcllr", "http://a.example/?x=1"));
  ASSERT_TRUE(settings::WriteIniValue(path, "DL_PIC", "download", "假"));
  std::string bytes;
  ASSERT_TRUE(text::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "[DL_PIC]\r\ndownload=\xBC\xD9\r\nqcllr=http://a.example/?x=1\r\n");  // 假 in GBK
  EXPECT_EQ(settings::ReadIniValue(path, "DL_PIC", "qcllr"), "http://a.example/?x=1");
}

TEST(IniFile, WriteFailuresAreReported) {
  TestFolder folder;
  // No folder to write into.
  EXPECT_FALSE(settings::WriteIniValue(folder / "missing/options.ini", "s", "k", "v"));
  // Something that exists but cannot be read as a file is left alone.
  std::filesystem::create_directory(folder / "dir.ini");
  const auto result = settings::WriteIniValue(folder / "dir.ini", "s", "k", "v");
  EXPECT_FALSE(result);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.ini"));
}
