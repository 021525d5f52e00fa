#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/text/AtomicFile.h"

using namespace varnel::text;

namespace {
std::string TempDir() {
  std::string dir = ::testing::TempDir() + "varnel-atomic-XXXXXX";
  return mkdtemp(dir.data());
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

TEST(AtomicFile, WritesWholeFileAndReplaces) {
  const std::string dir = TempDir();
  const std::string path = dir + "/a.txt";
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  ASSERT_TRUE(WriteFileAtomically(path, std::string("sec\0ond", 7)));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, std::string("sec\0ond", 7));
  // A replaceable file (no flush) is still written whole and renamed in place.
  ASSERT_TRUE(WriteFileAtomically(path, "third", 0644, Durability::Replaceable));
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "third");
  EXPECT_FALSE(WriteFileAtomically(dir + "/missing/x", "x", 0644, Durability::Replaceable));
  // Nothing but the target is left beside it.
  EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0);
}

TEST(AtomicFile, NewFileTakesTheModeAnExistingOneKeepsItsOwn) {
  struct Case {
    int before;  // mode of the file before the write; -1: no file
    mode_t asked;
    mode_t after;
  };
  const Case cases[] = {
      {-1, 0644, 0644},   {-1, 0600, 0600}, {0600, 0644, 0600},  // a list the user made private stays private
      {0664, 0644, 0664},                                        // and one shared with the group stays shared
      {0644, 0600, 0600},                                        // a secret is never left readable by others
      {0640, 0600, 0600},
  };
  const std::string dir = TempDir();
  for (const Case& c : cases) {
    const std::string path = dir + "/m.txt";
    ::unlink(path.c_str());
    if (c.before >= 0) {
      ASSERT_TRUE(WriteFileAtomically(path, "old"));
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    ASSERT_TRUE(WriteFileAtomically(path, "new", c.asked));
    EXPECT_EQ(ModeOf(path), c.after) << std::oct << "before " << c.before << " asked " << c.asked;
  }
}

TEST(AtomicFile, ALinkStaysALinkAndItsTargetIsReplaced) {
  const std::string dir = TempDir();
  ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0700), 0);
  const std::string target = dir + "/real/list.txt";
  ASSERT_TRUE(WriteFileAtomically(target, "old", 0600));
  // A relative link, and a link to that link.
  ASSERT_EQ(::symlink("real/list.txt", (dir + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/link.txt").c_str(), (dir + "/link2.txt").c_str()), 0);

  for (const char* name : {"/link.txt", "/link2.txt"}) {
    ASSERT_TRUE(WriteFileAtomically(dir + name, name));
    EXPECT_TRUE(IsLink(dir + name)) << name;
    std::string back;
    ASSERT_TRUE(ReadWholeFile(target, back));
    EXPECT_EQ(back, name);
    EXPECT_EQ(ModeOf(target), 0600u);
  }
  // The temporary file was made beside the target, and nothing is left of it.
  EXPECT_EQ(std::system(("test $(ls -A " + dir + "/real | wc -l) -eq 1").c_str()), 0);

  // A dangling link: the file it names is created.
  ASSERT_EQ(::symlink("real/new.txt", (dir + "/dangling.txt").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dir + "/dangling.txt", "made"));
  EXPECT_TRUE(IsLink(dir + "/dangling.txt"));
  EXPECT_EQ(ModeOf(dir + "/real/new.txt"), 0644u);

  // A loop of links is refused with the reason.
  ASSERT_EQ(::symlink("loop-b", (dir + "/loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir + "/loop-b").c_str()), 0);
  const WriteResult loop = WriteFileAtomically(dir + "/loop-a", "x");
  EXPECT_FALSE(loop);
  EXPECT_NE(loop.error.find("loop-a"), std::string::npos) << loop.error;
  EXPECT_TRUE(IsLink(dir + "/loop-a"));
}

TEST(AtomicFile, FailureIsReportedWithReason) {
  WriteResult r = WriteFileAtomically("/nonexistent-folder/x.txt", "x");
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("/nonexistent-folder/x.txt"), std::string::npos);
  std::string bytes = "kept", error;
  EXPECT_FALSE(ReadWholeFile("/nonexistent-folder/x.txt", bytes, &error));
  EXPECT_EQ(bytes, "kept");
  EXPECT_FALSE(error.empty());
}

TEST(AtomicFile, MakeDirectoryAcceptsExisting) {
  const std::string dir = TempDir();
  EXPECT_TRUE(MakeDirectory(dir + "/sub"));
  EXPECT_TRUE(MakeDirectory(dir + "/sub"));
  ASSERT_TRUE(WriteFileAtomically(dir + "/file", "x"));
  EXPECT_FALSE(MakeDirectory(dir + "/file"));
}

// Each way a read can end, with the reason it gives; the plain face keeps the
// caller's bytes on every failure.
TEST(AtomicFile, ReadTellsWhyItFailed) {
  const std::string dir = TempDir();
  ASSERT_TRUE(WriteFileAtomically(dir + "/file", "12345"));
  ASSERT_TRUE(WriteFileAtomically(dir + "/empty", ""));
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomically(dir + "/locked", "secret"));
  ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0), 0);

  struct Case {
    std::string path;
    size_t limit;
    ReadStatus status;
    std::string bytes;
  } cases[] = {
      {dir + "/file", kNoSizeLimit, ReadStatus::Read, "12345"},
      {dir + "/file", 5, ReadStatus::Read, "12345"},
      {dir + "/empty", 0, ReadStatus::Read, ""},
      {dir + "/file", 4, ReadStatus::TooLarge, ""},
      {dir + "/absent", kNoSizeLimit, ReadStatus::Missing, ""},
      {dir + "/file/below", kNoSizeLimit, ReadStatus::Missing, ""},
      {dir, kNoSizeLimit, ReadStatus::NotAFile, ""},
      {dir + "/pipe", kNoSizeLimit, ReadStatus::NotAFile, ""},  // refused at once, not waited on
      {"/dev/zero", kNoSizeLimit, ReadStatus::NotAFile, ""},    // would never end
      {dir + "/locked", kNoSizeLimit, ReadStatus::NoPermission, ""},
  };
  for (const auto& c : cases) {
    // A superuser may read anything; the permission case says nothing then.
    if (c.status == ReadStatus::NoPermission && ::geteuid() == 0) continue;
    const FileRead read = ReadFile(c.path, c.limit);
    EXPECT_EQ(read.status, c.status) << c.path << " limit " << c.limit;
    EXPECT_EQ(read.bytes, c.bytes) << c.path;
    EXPECT_EQ(static_cast<bool>(read), c.status == ReadStatus::Read) << c.path;
    if (c.status == ReadStatus::Read) {
      EXPECT_EQ(read.error, "") << c.path;
      continue;
    }
    EXPECT_NE(read.error.find(c.path), std::string::npos) << read.error;
    if (c.limit != kNoSizeLimit) continue;  // the face reads without a limit
    std::string bytes = "kept", error;
    EXPECT_FALSE(ReadWholeFile(c.path, bytes, &error)) << c.path;
    EXPECT_EQ(bytes, "kept") << c.path;
    EXPECT_EQ(error, read.error);
  }
  EXPECT_EQ(ReadFile(dir).error, "cannot read " + dir + ": Is a directory");
}
