// A file written in pieces, whole or not at all, and the temporary files a
// killed writer leaves behind.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TestFolder.h"
#include "core/text/AtomicFile.h"
#include "core/text/AtomicStream.h"

namespace varnel::text {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(AtomicFileStream, ReplacesOnlyOnCommit) {
  TestFolder dir;
  const std::string path = dir / "pkg.csv";
  ASSERT_TRUE(WriteFileAtomically(path, "old", 0600));
  {
    AtomicFileStream out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write("new "));
    EXPECT_EQ(TemporaryFilesOf(path).size(), 1u);
    EXPECT_EQ(Bytes(path), "old");
    // Dropped without a commit: the old file stays and no temporary is left.
  }
  EXPECT_EQ(Bytes(path), "old");
  EXPECT_TRUE(TemporaryFilesOf(path).empty());

  AtomicFileStream out;
  ASSERT_TRUE(out.Open(path));
  ASSERT_TRUE(out.Write("new "));
  ASSERT_TRUE(out.Write(std::string("con\0tent", 8)));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Bytes(path), std::string("new con\0tent", 12));
  EXPECT_TRUE(TemporaryFilesOf(path).empty());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // an existing file keeps its mode

  // A link stays a link; the file it names is replaced.
  const std::string link = dir / "link.csv";
  fs::create_symlink(path, link);
  ASSERT_TRUE(out.Open(link));
  ASSERT_TRUE(out.Write("via link"));
  ASSERT_TRUE(out.Commit());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Bytes(path), "via link");

  EXPECT_FALSE(out.Open(dir / "missing/x.csv"));
  EXPECT_FALSE(out.Write("x"));
}

// A content of many megabytes, handed to the disk in parts while it is
// written, arrives whole and in order.
TEST(AtomicFileStream, LargeContentArrivesWhole) {
  TestFolder dir;
  const std::string path = dir / "large.csv";
  std::string expected;
  AtomicFileStream out;
  ASSERT_TRUE(out.Open(path));
  for (int piece = 0; piece < 21; ++piece) {
    const std::string bytes(1 << 20, static_cast<char>('a' + piece));
    ASSERT_TRUE(out.Write(bytes));
    expected += bytes;
  }
  ASSERT_TRUE(out.Write("end"));
  ASSERT_TRUE(out.Commit());
  EXPECT_TRUE(Bytes(path) == expected + "end");
  EXPECT_TRUE(TemporaryFilesOf(path).empty());
}

TEST(AtomicFileStream, TemporaryNames) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"pkg.csv.varnel-tmp-a1B2c3", true},
      {"abc.jpg.varnel-tmp-ZZZZZZ", true},
      {"pkg.csv.varnel-tmp-a1B2c", false},
      {"pkg.csv.varnel-tmp-a1B2c34", false},
      {"pkg.csv.varnel-tmp-a1B2c!", false},
      {".varnel-tmp-abcdef", false},
      {"pkg.csv", false},
      // StreamedFile's: hidden while unnamed, beside the target while it is linked in.
      {".varnel-tmp-abcdefgh1234", true},
      {"a.jpg.varnel-tmp-abcdefgh1234", true},
      {"a.jpg.varnel-tmp-ABCDEFGH1234", false},
      {"a.jpg.varnel-tmp-abcdefgh123", false},
      // A user's files that merely end like a temporary of another program.
      {"report.doc.tmp-Ab12Cd", false},
      {"thesis.tex.tmp-zz99QQ", false},
      {".tmp-abcdefghijkl", false},
      {"a.jpg.tmp-abcdefgh1234", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryFileName(c.name), c.temporary) << c.name;
}

// A writer killed in the middle of its write (here by the signal a file-size
// limit sends) leaves its temporary file; it is found by the name of the file
// it was for, and among the temporaries of its folder.
TEST(AtomicFileStream, FindsWhatAKilledWriterLeft) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TestFolder dir;
  const std::string path = dir / "pkg.csv";
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  auto killedWhileWriting = [&] {
    rlimit noCore{};
    setrlimit(RLIMIT_CORE, &noCore);
    rlimit small{};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    WriteFileAtomically(path, std::string(100000, 'x'));
    _exit(0);
  };
  EXPECT_EXIT(killedWhileWriting(), ::testing::KilledBySignal(SIGXFSZ), "");
  const std::vector<std::string> left = TemporaryFilesOf(path);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(path + std::string(varnel::text::kTemporaryMark), 0), 0u);
  EXPECT_EQ(Bytes(path), "old");

  // Others' temporaries, and things that only look like one, are not the package's.
  ASSERT_TRUE(WriteFileAtomically(dir / "list.txt.varnel-tmp-abcdef", "list"));
  ASSERT_TRUE(WriteFileAtomically(dir / "pkg.csv.varnel-tmp-0123456789ab", "streamed"));
  fs::create_directory(dir / "pkg.csv.varnel-tmp-dir000");
  fs::create_symlink(dir / "list.txt.varnel-tmp-abcdef", dir / "pkg.csv.varnel-tmp-link00");
  EXPECT_EQ(Sorted(TemporaryFilesOf(path)), Sorted({left[0], dir / "pkg.csv.varnel-tmp-0123456789ab"}));
  EXPECT_EQ(Sorted(TemporaryFilesIn(dir.Path())),
            Sorted({left[0], dir / "pkg.csv.varnel-tmp-0123456789ab", dir / "list.txt.varnel-tmp-abcdef"}));
}

}  // namespace
}  // namespace varnel::text
