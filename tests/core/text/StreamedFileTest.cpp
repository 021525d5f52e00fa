// A file written in pieces: it appears whole under its name at the end, or
// not at all, and lands on disk as the whole-file writer would put it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "core/text/AtomicFile.h"
#include "core/text/StreamedFile.h"

using namespace varnel::text;

namespace {

// Lists the folder's entry names sorted, so two folders compare equal whatever order the directory
// yields them in.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives only the permission bits; a path that cannot be stat'ed gives 07777, which no masked mode
// equals, so a missing file fails a check against 0644.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

// Uses lstat so the link itself is examined rather than its target; a dangling link still counts
// as a link.
bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A failed read gives a marker instead of empty text, so a missing file cannot pass for an empty
// one.
std::string Contents(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : "<unreadable>";
}

}  // namespace

TEST(StreamedFile, AppearsOnlyWhenNamed) {
  TestFolder folder;
  StreamedFile file;
  std::string error;
  ASSERT_TRUE(file.Open(folder.Path(), &error)) << error;
  ASSERT_TRUE(file.Append("\xFF\xD8 first ", &error)) << error;
  ASSERT_TRUE(file.Append(std::string("sec\0ond", 7), &error)) << error;
  // Nine bytes from the first piece and seven from the second, where the length argument keeps the
  // embedded NUL, make 16.
  EXPECT_EQ(file.Size(), 16u);
  // Half a file is never seen under its name: the folder shows nothing, or
  // (where the file system has no anonymous files) a hidden temporary file.
  for (const std::string& name : Names(folder.Path())) EXPECT_EQ(name.rfind(".varnel-tmp-", 0), 0u) << name;
  // Commit also closes the file, and the named result is expected with mode 0644.
  ASSERT_TRUE(file.Commit("picture.jpg"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"picture.jpg"});
  EXPECT_EQ(Contents(folder / "picture.jpg"), std::string("\xFF\xD8 first sec\0ond", 16));
  EXPECT_EQ(ModeOf(folder / "picture.jpg"), 0644u);
}

TEST(StreamedFile, DroppedFileLeavesNothing) {
  TestFolder folder;
  {
    StreamedFile dropped;
    ASSERT_TRUE(dropped.Open(folder.Path()));
    ASSERT_TRUE(dropped.Append("bytes"));
    dropped.Discard();
    StreamedFile abandoned;  // goes out of scope unnamed
    ASSERT_TRUE(abandoned.Open(folder.Path()));
    ASSERT_TRUE(abandoned.Append("bytes"));
    StreamedFile moved;
    ASSERT_TRUE(moved.Open(folder.Path()));
    abandoned = std::move(moved);  // the first file of `abandoned` is dropped
  }
  // After the scope ends, the discarded file, the destroyed one and the one replaced by the move
  // have all left no entry, not even a temporary one.
  EXPECT_TRUE(Names(folder.Path()).empty());
}

TEST(StreamedFile, NamesThatLeaveTheFolderAreRefused) {
  TestFolder folder;
  ASSERT_TRUE(std::filesystem::create_directory(folder / "sub"));
  // The empty name, both dot entries, a slash, a parent step and an embedded NUL; each file is
  // opened in "sub", so both folders are checked afterwards for anything that landed in either.
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "sub/x.jpg", "../x.jpg", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    StreamedFile file;
    ASSERT_TRUE(file.Open(folder / "sub"));
    ASSERT_TRUE(file.Append("bytes"));
    WriteResult written = file.Commit(name);
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.error.empty());
  }
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"sub"});
  EXPECT_TRUE(Names(folder / "sub").empty());
}

TEST(StreamedFile, FailuresSayWhy) {
  TestFolder folder;
  StreamedFile file;
  std::string error;
  EXPECT_FALSE(file.Open(folder / "missing", &error));
  // The message must name the folder that could not be opened.
  EXPECT_NE(error.find(folder / "missing"), std::string::npos) << error;

  ASSERT_TRUE(file.Open(folder.Path()));
  ASSERT_TRUE(file.Append("bytes"));
  // A 304-byte name exceeds the usual 255-byte name limit, and the system's own message is
  // expected in the error.
  WriteResult tooLong = file.Commit(std::string(300, 'n') + ".jpg");
  EXPECT_FALSE(tooLong);
  EXPECT_NE(tooLong.error.find("File name too long"), std::string::npos) << tooLong.error;
  EXPECT_TRUE(Names(folder.Path()).empty());
}

// Whatever stood under the name, the result is the one the whole-file writer
// gives: the same bytes, the same permissions, a link kept as a link.
TEST(StreamedFile, ReplacesAsTheWholeFileWriterDoes) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& folder);
  };
  // Each case builds the same starting state in two fresh folders, one for each writer.
  const Case cases[] = {
      {"no file", [](const std::string&) {}},
      {"a file", [](const std::string& f) { ASSERT_TRUE(WriteFileAtomically(f + "/p.jpg", "old content")); }},
      {"a private file",
       [](const std::string& f) {
         ASSERT_TRUE(WriteFileAtomically(f + "/p.jpg", "old", 0600));
         // chmod sets the exact bits, whatever the process umask did to the created mode.
         ASSERT_EQ(::chmod((f + "/p.jpg").c_str(), 0600), 0);
       }},
      {"a file open to all",
       [](const std::string& f) {
         ASSERT_TRUE(WriteFileAtomically(f + "/p.jpg", "old"));
         // As above, 0666 is set directly because a umask would usually strip the group and other
         // write bits at creation.
         ASSERT_EQ(::chmod((f + "/p.jpg").c_str(), 0666), 0);
       }},
      {"a link to a file",
       [](const std::string& f) {
         ASSERT_TRUE(WriteFileAtomically(f + "/real.jpg", "old"));
         // A relative target keeps the link pointing inside the same folder.
         ASSERT_EQ(::symlink("real.jpg", (f + "/p.jpg").c_str()), 0);
       }},
      {"a dangling link", [](const std::string& f) { ASSERT_EQ(::symlink("gone.jpg", (f + "/p.jpg").c_str()), 0); }},
  };
  // An 8-byte PNG signature plus 70000 bytes is 70008, appended below as four 16384-byte pieces
  // and a last one of 4472.
  const std::string bytes = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(70000, 'z');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder whole, streamed;
    c.prepare(whole.Path());
    c.prepare(streamed.Path());
    // The whole-file writer's result in the twin folder is the reference every check below
    // compares against.
    ASSERT_TRUE(WriteFileAtomically(whole / "p.jpg", bytes, 0644, Durability::Replaceable));

    StreamedFile file;
    ASSERT_TRUE(file.Open(streamed.Path()));
    for (size_t at = 0; at < bytes.size(); at += 16384) ASSERT_TRUE(file.Append(bytes.substr(at, 16384)));
    WriteResult written = file.Commit("p.jpg");
    ASSERT_TRUE(written) << written.error;

    // Comparing every name, not only p.jpg, also checks that a link's target such as real.jpg is
    // handled alike.
    EXPECT_EQ(Names(streamed.Path()), Names(whole.Path()));
    for (const std::string& name : Names(whole.Path())) {
      SCOPED_TRACE(name);
      EXPECT_EQ(IsLink(streamed / name), IsLink(whole / name));
      EXPECT_EQ(ModeOf(streamed / name), ModeOf(whole / name));
      EXPECT_EQ(Contents(streamed / name), Contents(whole / name));
    }
  }
}

// A body whole in memory becomes a new file in one write; a name already
// taken is left for the streamed way to replace, and a failure leaves nothing.
TEST(StreamedFile, NewFileInOnePiece) {
  TestFolder folder;
  std::string error;
  EXPECT_EQ(WriteNewFile(folder.Path(), "new.png", std::string("\x89PNG\0z", 6), &error), NewFileResult::Written)
      << error;
  EXPECT_EQ(Contents(folder / "new.png"), std::string("\x89PNG\0z", 6));
  EXPECT_EQ(ModeOf(folder / "new.png"), 0644u);

  ASSERT_TRUE(WriteFileAtomically(folder / "taken.jpg", "old"));
  ASSERT_EQ(::symlink("gone.jpg", (folder / "link.jpg").c_str()), 0);
  // A name already taken, by a file or by a link even if it dangles, gives Exists and is left
  // untouched.
  EXPECT_EQ(WriteNewFile(folder.Path(), "taken.jpg", "new"), NewFileResult::Exists);
  EXPECT_EQ(WriteNewFile(folder.Path(), "link.jpg", "new"), NewFileResult::Exists);
  EXPECT_EQ(Contents(folder / "taken.jpg"), "old");
  EXPECT_TRUE(IsLink(folder / "link.jpg"));
  // The dangling link was not followed, so its target was never created.
  EXPECT_FALSE(std::filesystem::exists(folder / "gone.jpg"));

  for (const std::string& name : {std::string(".."), std::string("sub/x.jpg"), std::string(300, 'n')}) {
    SCOPED_TRACE(name);
    error.clear();
    EXPECT_EQ(WriteNewFile(folder.Path(), name, "bytes", &error), NewFileResult::Failed);
    EXPECT_FALSE(error.empty());
  }
  error.clear();
  EXPECT_EQ(WriteNewFile(folder / "missing", "x.jpg", "bytes", &error), NewFileResult::Failed);
  EXPECT_NE(error.find(folder / "missing"), std::string::npos) << error;
  // Only the three entries made above remain, so no failed call left a file behind.
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"link.jpg", "new.png", "taken.jpg"}));
}
