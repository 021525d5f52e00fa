#include "core/itemlist/SharedListFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TestFolder.h"
#include "core/text/Gbk.h"

using namespace varnel;
using itemlist::FileLock;
using ports::ItemRow;
using namespace std::chrono_literals;

namespace {

std::string Read(const std::string& path) {
  std::string bytes;
  text::ReadWholeFile(path, bytes);
  return bytes;
}

ItemRow Row(const std::string& id, const std::string& name = "n") { return {name, "1.00", "http://x/" + id, id}; }

std::vector<ItemRow> RowsOf(const std::string& path) {
  std::vector<ItemRow> rows;
  itemlist::ReadListFile(path, rows);
  return rows;
}

}  // namespace

TEST(SharedListFile, ChangeLockWaitsForTheHolderAndGivesUpWithAReason) {
  TestFolder folder;
  const std::string list = folder / "items.txt";
  FileLock held = itemlist::LockListForChange(list);
  ASSERT_TRUE(held);

  const FileLock refused = itemlist::LockListForChange(list, 200ms);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Why(), FileLock::Failure::Busy);
  EXPECT_NE(refused.Error().find(list), std::string::npos) << refused.Error();

  // Released meanwhile: the waiting command goes on.
  std::thread holder([&held] {
    std::this_thread::sleep_for(300ms);
    held.Release();
  });
  const FileLock later = itemlist::LockListForChange(list);
  holder.join();
  EXPECT_TRUE(later);
}

TEST(SharedListFile, RunLockIsRefusedAtOnceAndSharedByEveryNameOfTheList) {
  TestFolder folder;
  const std::string list = folder / "items.txt";
  ASSERT_TRUE(itemlist::WriteListFile(list, {Row("1")}));
  ASSERT_EQ(::symlink("items.txt", (folder / "link.txt").c_str()), 0);
  EXPECT_EQ(itemlist::CopyRunLockPath(folder / "link.txt"), list + ".run");
  EXPECT_EQ(itemlist::ListChangeLockPath(folder / "link.txt"), list + ".lock");

  const FileLock first = itemlist::LockListForCopyRun(list);
  ASSERT_TRUE(first);
  // A lock that waited for the first to go would never come back here.
  const FileLock second = itemlist::LockListForCopyRun(folder / "link.txt");
  EXPECT_EQ(second.Why(), FileLock::Failure::Busy);
  EXPECT_NE(second.Error().find("another copy is running"), std::string::npos) << second.Error();
  // The run lock leaves the list's change lock free (a collection appends).
  EXPECT_TRUE(itemlist::AppendToSharedList(list, {Row("2")}));

  const FileLock unavailable = itemlist::LockListForCopyRun(folder / "missing-folder/items.txt");
  EXPECT_EQ(unavailable.Why(), FileLock::Failure::Unavailable);
}

TEST(SharedListFile, AppendReadsTheFileAfresh) {
  TestFolder folder;
  const std::string list = folder / "items.txt";
  std::size_t count = 99;
  ASSERT_TRUE(itemlist::AppendToSharedList(list, {}, &count));  // makes the file
  EXPECT_EQ(Read(list), "");
  EXPECT_EQ(count, 0u);

  ASSERT_TRUE(itemlist::AppendToSharedList(list, {Row("1")}, &count));
  // Another command rewrites the list in between (a copy removed row 1 and a
  // line that is no row was added by hand, without a line end).
  ASSERT_TRUE(text::WriteFileAtomically(list, text::Utf8ToGbk("手写的一行||x\r\nb||7||1.00||http://x/7")));
  ASSERT_TRUE(itemlist::AppendToSharedList(list, {Row("2", "二"), Row("3")}, &count));
  EXPECT_EQ(Read(list), text::Utf8ToGbk("手写的一行||x\r\nb||7||1.00||http://x/7\r\n二||2||1.00||http://x/2\r\n"
                                        "n||3||1.00||http://x/3\r\n"));
  EXPECT_EQ(count, 3u);
}

// Rows are appended in place (the file is the same file afterwards), all of
// them or none: an append the disk cannot take leaves the list as it was.
TEST(SharedListFile, AppendGrowsTheFileInPlaceWholeOrNotAtAll) {
  TestFolder folder;
  const std::string list = folder / "items.txt";
  ASSERT_TRUE(itemlist::AppendToSharedList(list, {Row("1")}));
  struct stat before {};
  ASSERT_EQ(::stat(list.c_str(), &before), 0);
  ASSERT_TRUE(itemlist::AppendToSharedList(list, {Row("2")}));
  struct stat after {};
  ASSERT_EQ(::stat(list.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  const std::string two = Read(list);
  EXPECT_EQ(RowsOf(list).size(), 2u);

  std::vector<ItemRow> many;
  for (int i = 0; i < 200; ++i) many.push_back(Row(std::to_string(1000 + i)));
  auto appendOnAFullDisk = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{two.size() + 100, two.size() + 100};
    ::setrlimit(RLIMIT_FSIZE, &small);
    _exit(itemlist::AppendToSharedList(list, many) ? 0 : 3);
  };
  EXPECT_EXIT(appendOnAFullDisk(), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(Read(list), two);
}

TEST(SharedListFile, RemoveTakesEachRowOnceAndKeepsEverythingElse) {
  TestFolder folder;
  const std::string list = folder / "items.txt";
  const std::string before = text::Utf8ToGbk(
      "a||1||1.00||http://x/1\r\n"
      "not a row\r\n"
      "a||1||1.00||http://x/1\r\n"        // a duplicate: only one is asked for
      "other name||2||9||http://x/2\r\n"  // ID and address match: the name does not count
      "||||||http://x/none\r\n"           // without an ID the whole row must match
      "x||||||http://x/none\r\n"
      "bad||3\t||1||http://x/3\r\n"  // unfit: never matches, stays as it is
      "new||4||1.00||http://x/4");   // added meanwhile, no line end
  ASSERT_TRUE(text::WriteFileAtomically(list, before, 0600));

  std::size_t removed = 0;
  const std::vector<ItemRow> copied = {Row("1", "a"), Row("2", "n"), ItemRow{"x", "", "http://x/none", ""}, Row("5")};
  ASSERT_TRUE(itemlist::RemoveFromSharedList(list, copied, &removed));
  EXPECT_EQ(removed, 3u);
  EXPECT_EQ(Read(list), text::Utf8ToGbk("not a row\r\n"
                                        "a||1||1.00||http://x/1\r\n"
                                        "||||||http://x/none\r\n"
                                        "bad||3\t||1||http://x/3\r\n"
                                        "new||4||1.00||http://x/4"));
  struct stat st {};
  ASSERT_EQ(::stat(list.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A list that went away stays away.
  ASSERT_TRUE(itemlist::RemoveFromSharedList(folder / "gone.txt", copied, &removed));
  EXPECT_EQ(removed, 0u);
  EXPECT_NE(::access((folder / "gone.txt").c_str(), F_OK), 0);
}

TEST(SharedListFile, ReadAndWriteTakeTheChangeLock) {
  TestFolder folder;
  const std::string list = folder / "items.txt";
  // Reading a list no command has changed leaves no lock file beside it.
  const std::string other = folder / "other.txt";
  ASSERT_TRUE(itemlist::WriteListFile(other, {Row("9")}));
  std::vector<ItemRow> rows;
  ASSERT_TRUE(itemlist::ReadSharedList(other, rows));
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_NE(::access((other + ".lock").c_str(), F_OK), 0);

  ASSERT_TRUE(itemlist::WriteSharedList(list, {Row("1"), Row("2")}));
  // The lock file sits beside the list.
  EXPECT_EQ(::access((list + ".lock").c_str(), F_OK), 0);
  ASSERT_TRUE(itemlist::ReadSharedList(list, rows));
  EXPECT_EQ(rows, RowsOf(list));
  EXPECT_EQ(rows.size(), 2u);
  // A read waits for a change under way.
  {
    FileLock held = itemlist::LockListForChange(list);
    std::thread writer([&held, &list] {
      std::this_thread::sleep_for(300ms);
      ASSERT_TRUE(text::WriteFileAtomically(list, itemlist::ListFileBytes({Row("3")})));
      held.Release();
    });
    ASSERT_TRUE(itemlist::ReadSharedList(list, rows));
    writer.join();
    EXPECT_EQ(rows, (std::vector<ItemRow>{Row("3")}));
  }

  // A list whose lock file cannot be made (as in a read-only folder, where
  // no one can rewrite the list either) is still read, never written.
  ASSERT_EQ(::unlink((list + ".lock").c_str()), 0);
  ASSERT_EQ(::mkdir((list + ".lock").c_str(), 0755), 0);
  rows.clear();
  EXPECT_TRUE(itemlist::ReadSharedList(list, rows));
  EXPECT_EQ(rows, (std::vector<ItemRow>{Row("3")}));
  const text::WriteResult written = itemlist::WriteSharedList(list, {});
  EXPECT_FALSE(written);
  EXPECT_NE(written.error.find(".lock"), std::string::npos) << written.error;
  EXPECT_EQ(RowsOf(list).size(), 1u);
}
