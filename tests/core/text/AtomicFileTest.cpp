#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "text/AtomicFile.h"

using namespace varnel::text;

namespace {
std::string TempDir() {
  std::string dir = ::testing::TempDir() + "varnel-atomic-XXXXXX";
  return mkdtemp(dir.data());
}
}  // namespace

TEST(AtomicFile, WritesWholeFileAndReplaces) {
  const std::string dir = TempDir();
  const std::string path = dir + "/a.txt";
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  ASSERT_TRUE(WriteFileAtomically(path, std::string("sec\0ond", 7), 0600));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, std::string("sec\0ond", 7));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A replaceable file (no flush) is still written whole and renamed in place.
  ASSERT_TRUE(WriteFileAtomically(path, "third", 0640, Durability::Replaceable));
  ASSERT_TRUE(ReadWholeFile(path, back));
  EXPECT_EQ(back, "third");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(WriteFileAtomically(dir + "/missing/x", "x", 0644, Durability::Replaceable));
  // Nothing but the target is left beside it.
  EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0);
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
