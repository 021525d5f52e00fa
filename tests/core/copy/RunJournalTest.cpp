// The journal of a copy run: what its head must fit, what it keeps of a torn
// end, which list rows it has finished, and what a killed run left beside it.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <thread>

#include "TestFolder.h"
#include "core/copy/RunJournal.h"
#include "core/text/AtomicFile.h"

namespace varnel::copy {
namespace {

namespace fs = std::filesystem;
using ports::ItemRow;

using settings::FallPolicy;
using settings::PackageType;
// The two package types the cases switch between; changing from one to the other is a head
// mismatch that names the package option.
constexpr PackageType kTaobao = PackageType::TaobaoAssistant;
constexpr PackageType kAssistant = PackageType::BusinessAssistant;

// Sets only the four options that the head cases vary; every other field keeps its default, so two
// results differ only where their arguments differ.
settings::CopyOptions Options(bool download, bool taobaoOnly, FallPolicy fall, PackageType type) {
  settings::CopyOptions o;
  o.download = download;
  o.taobao_only = taobaoOnly;
  o.fall = fall;
  o.type = type;
  return o;
}

// The return value of ReadWholeFile is not checked; tests use this to compare a file byte for byte
// before and after an operation.
std::string Bytes(const std::string& path) {
  std::string bytes;
  text::ReadWholeFile(path, bytes);
  return bytes;
}

// Each case changes one or two options from base. HeadMismatch must return a reason that gives the
// old and the new value of each differing option. Two reasons are joined by a full-width
// semicolon, and an empty reason means the journal may be continued.
TEST(JournalHead, OnlyWhatShapesARowMustFit) {
  const JournalHead base = MakeJournalHead(Options(true, false, FallPolicy::RetryThenDelete, kTaobao), "/out/pkg");
  settings::CopyOptions links = Options(true, false, FallPolicy::RetryThenDelete, kTaobao);
  // Link treatment and its target differ, yet the first case expects no mismatch: links are
  // treated at the end, so they do not shape rows already journalled.
  links.qcl = settings::LinkTreatment::ReplaceTarget;
  links.qcllr = "http://elsewhere";
  const struct {
    const char* name;
    JournalHead wanted;
    std::string reason;  // empty: fits
  } cases[] = {
      {"other link treatment, treated at the end", MakeJournalHead(links, "/out/pkg"), ""},
      {"other package type", MakeJournalHead(Options(true, false, FallPolicy::RetryThenDelete, kAssistant), "/out/pkg"),
       "生成选项：未完成的采集为“生成淘宝助理5.X数据”，现在为“生成阿里巴巴商机助理数据包”"},
      {"no pictures, other fall", MakeJournalHead(Options(false, false, FallPolicy::RetryThenDelete, kTaobao), "/out/pkg"),
       "下载描述图片：未完成的采集为“是”，现在为“否”；描述图片下载失败处理方式：未完成的采集为“重新下载 "
       "仍失败删除”，现在为“保持不变”"},
      {"Taobao pictures only, other fall", MakeJournalHead(Options(true, true, FallPolicy::Delete, kTaobao), "/out/pkg"),
       "只下载淘宝空间图片：未完成的采集为“否”，现在为“是”；描述图片下载失败处理方式：未完成的采集为“重新下载 "
       "仍失败删除”，现在为“删除图片”"},
      {"other picture folder", MakeJournalHead(Options(true, false, FallPolicy::RetryThenDelete, kTaobao), "/out/other"),
       "图片文件夹：未完成的采集为“/out/pkg”，现在为“/out/other”"},
  };
  // The case name goes into the failure message so that a failing row of the table can be
  // identified.
  for (const auto& c : cases) EXPECT_EQ(HeadMismatch(base, c.wanted), c.reason) << c.name;

  // The list a journal belongs to: compared when both sides know one (a
  // journal of an earlier version, or the window's list, knows none).
  const settings::CopyOptions same = Options(true, false, FallPolicy::RetryThenDelete, kTaobao);
  // The third argument is the list file the journal belongs to.
  const JournalHead ofList = MakeJournalHead(same, "/out/pkg", "/r/items.txt");
  // When both sides know their list file and the two differ, the reason quotes both paths.
  EXPECT_EQ(HeadMismatch(ofList, MakeJournalHead(same, "/out/pkg", "/r/other.txt")),
            "列表文件：未完成的采集为“/r/items.txt”，现在为“/r/other.txt”");
  EXPECT_EQ(HeadMismatch(ofList, MakeJournalHead(same, "/out/pkg", "/r/items.txt")), "");
  // Base knows no list file, so in either order the list is not compared.
  EXPECT_EQ(HeadMismatch(base, ofList), "");
  EXPECT_EQ(HeadMismatch(ofList, base), "");

  // Without downloads, taobao_only and fall change no row; no fall loaded is
  // treated as Keep.
  EXPECT_EQ(MakeJournalHead(Options(false, true, FallPolicy::Delete, kTaobao), "f"),
            MakeJournalHead(Options(false, false, FallPolicy::RetryThenDelete, kTaobao), "f"));
  // A head made with an Unset fall equals one made with Keep, so the heads themselves compare
  // equal and not just their mismatch text.
  EXPECT_EQ(MakeJournalHead(Options(true, false, FallPolicy::Unset, kTaobao), "f"),
            MakeJournalHead(Options(true, false, FallPolicy::Keep, kTaobao), "f"));
}

// Each test gets a fresh folder. Path() derives the journal path from a package file in it, and
// head is the head most tests start and continue with.
class JournalTest : public ::testing::Test {
 protected:
  // JournalPath adds ".part" to the package path, as ItemsComeBackAsTheyWereAppended checks.
  std::string Path() const { return JournalPath(dir / "pkg.csv"); }
  // A journal of `n` items, closed.
  void Write(int n) {
    RunJournal journal;
    // Start on an existing path begins afresh, so a second Write replaces the earlier items
    // instead of adding to them.
    ASSERT_TRUE(journal.Start(Path(), head));
    for (int i = 0; i < n; ++i) ASSERT_TRUE(journal.Append(RowAt(i), PackageRowAt(i)));
    // Close must succeed before the file is scanned or read back.
    ASSERT_TRUE(journal.Close());
  }
  static ItemRow RowAt(int i) {
    // Each index gives a distinct name, URL and ID; the ID is 1000 + i, which
    // FiveWorkersAppendAtOnce subtracts to recover the index.
    return {"宝贝 " + std::to_string(i), "1.5", "http://shop/" + std::to_string(i), std::to_string(1000 + i)};
  }
  static std::string PackageRowAt(int i) {
    // Any byte may stand in a row: quotes, separators, a line feed, NUL.
    return "\"宝贝 " + std::to_string(i) + "\",\"<p>a\nb" + std::string(1, '\0') + "\"\"c\"\"</p>\"\r\n";
  }

  TestFolder dir;
  // Downloads on, retry-then-delete fall, kTaobao type and picture folder /out/pkg, with no list
  // file.
  JournalHead head = MakeJournalHead(Options(true, false, FallPolicy::RetryThenDelete, kTaobao), "/out/pkg");
};

TEST_F(JournalTest, EveryHeadReadsBackAsWritten) {
  // 3 types × 3 falls × 2 settings of taobaoOnly give 18 heads, with non-ASCII paths. Each is
  // written, closed and scanned back, and must equal the head that was written. A list file is
  // given only when taobaoOnly is set, so both an empty list path and a set one round-trip.
  for (PackageType type : {PackageType::Unset, kAssistant, kTaobao})
    for (FallPolicy fall : {FallPolicy::Keep, FallPolicy::Delete, FallPolicy::RetryThenDelete})
      for (bool taobaoOnly : {false, true}) {
        const JournalHead written =
            MakeJournalHead(Options(true, taobaoOnly, fall, type), "/图片/pkg", taobaoOnly ? "/列表/items.txt" : "");
        RunJournal journal;
        ASSERT_TRUE(journal.Start(Path(), written));
        ASSERT_TRUE(journal.Close());
        EXPECT_EQ(ScanJournal(Path()).head, written);
      }
  // A journal of the open API keeps its seven fields; another source adds
  // two: the list file (none here) and itself.
  std::string apiHead;
  // Each data source must round-trip too; only Auto is given a list file here.
  for (settings::OfferSource source :
       {settings::OfferSource::Api, settings::OfferSource::Page, settings::OfferSource::Auto}) {
    const JournalHead written = MakeJournalHead(Options(false, false, FallPolicy::Keep, kTaobao), "/pkg",
                                               source == settings::OfferSource::Auto ? "/列表/items.txt" : "", source);
    RunJournal journal;
    ASSERT_TRUE(journal.Start(Path(), written));
    ASSERT_TRUE(journal.Close());
    EXPECT_EQ(ScanJournal(Path()).head, written);
    // Only the Api head's bytes are kept, to check below that they carry no "page" text.
    if (source == settings::OfferSource::Api) apiHead = Bytes(Path());
  }
  EXPECT_EQ(apiHead.find("page"), std::string::npos);
  // Empty options with the default source behave as the open API against an explicit Page head,
  // and the reason quotes both source labels.
  EXPECT_EQ(HeadMismatch(MakeJournalHead({}, "/pkg", "", settings::OfferSource::Page), MakeJournalHead({}, "/pkg")),
            "数据来源：未完成的采集为“商品页面”，现在为“开放接口”");
}

TEST_F(JournalTest, ItemsComeBackAsTheyWereAppended) {
  // The suffix is appended to the whole name: "/out/pkg.csv" becomes "/out/pkg.csv.part".
  EXPECT_EQ(JournalPath("/out/pkg.csv"), "/out/pkg.csv.part");
  Write(3);
  JournalReader reader;
  // Open reads the head first; Next then yields entries in the order they were appended.
  ASSERT_TRUE(reader.Open(Path()));
  EXPECT_EQ(reader.Head(), head);
  JournalEntry entry;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reader.Next(entry));
    EXPECT_EQ(entry.listRow, RowAt(i));
    EXPECT_EQ(entry.packageRow, PackageRowAt(i));
  }
  // After the last entry Next returns false while StoppedEarly stays false, which tells a clean
  // end from a bad or torn record.
  EXPECT_FALSE(reader.Next(entry));
  EXPECT_FALSE(reader.StoppedEarly());

  const JournalScan scan = ScanJournal(Path());
  EXPECT_EQ(scan.state, JournalScan::State::Readable);
  EXPECT_EQ(scan.finished, (std::vector<ItemRow>{RowAt(0), RowAt(1), RowAt(2)}));
  // A complete journal drops no bytes.
  EXPECT_EQ(scan.droppedBytes, 0u);

  // A missing file is Absent rather than Unreadable, so a caller can tell no run from a broken
  // journal.
  EXPECT_EQ(ScanJournal(dir / "none.part").state, JournalScan::State::Absent);
  // A small text file that is not a journal must be reported Unreadable with an error message.
  ASSERT_TRUE(text::WriteFileAtomically(dir / "notes.part", "#5 00000000\nhello\n"));
  const JournalScan notOne = ScanJournal(dir / "notes.part");
  EXPECT_EQ(notOne.state, JournalScan::State::Unreadable);
  EXPECT_FALSE(notOne.error.empty());
}

TEST_F(JournalTest, ARowInPiecesIsWrittenAsTheWholeRow) {
  // A row written from its pieces (the description where it lies) is the
  // record the joined row makes, wherever the row is cut.
  Write(1);
  // The reference bytes come from writing the row in one piece.
  const std::string whole = Bytes(Path());
  const std::string row = PackageRowAt(0);
  // A default string_view has a null data pointer. view.substr(0, 0) is equally empty but points
  // into row, so both kinds of empty piece are exercised.
  const std::string_view view(row), none;  // `none` has no address at all
  // Cut in three pieces of 3, 6 and the rest; the whole row between two null pieces; the whole row
  // between two empty pieces that point into row; two halves around a null middle.
  const std::vector<std::array<std::string_view, 3>> cuts = {{view.substr(0, 3), view.substr(3, 6), view.substr(9)},
                                                             {none, view, none},
                                                             {view.substr(0, 0), view, view.substr(row.size())},
                                                             {view.substr(0, 5), none, view.substr(5)}};
  for (const auto& [rowHead, middle, tail] : cuts) {
    RunJournal journal;
    // Start rewrites the file each time, so each cut is compared against a fresh one-item journal.
    ASSERT_TRUE(journal.Start(Path(), head));
    ASSERT_TRUE(journal.Append(RowAt(0), rowHead, middle, tail));
    ASSERT_TRUE(journal.Close());
    // The sizes of the first two pieces show which cut failed.
    EXPECT_EQ(Bytes(Path()), whole) << rowHead.size() << " " << middle.size();
  }
}

TEST_F(JournalTest, ContinuingKeepsEveryWholeItemOfATornJournal) {
  Write(3);
  // A crash in the middle of the third item's record.
  const std::string whole = Bytes(Path());
  // The package row alone is longer than 10 bytes, so cutting 10 bytes lands inside the third
  // record and leaves the first two whole.
  fs::resize_file(Path(), whole.size() - 10);
  const JournalScan torn = ScanJournal(Path());
  EXPECT_EQ(torn.finished, (std::vector<ItemRow>{RowAt(0), RowAt(1)}));
  // droppedBytes counts the partial record left after the last whole one.
  EXPECT_GT(torn.droppedBytes, 0u);

  RunJournal journal;
  std::vector<ItemRow> finished;
  // Continue returns the finished rows it kept and appends new records after them.
  ASSERT_TRUE(journal.Continue(Path(), head, &finished));
  EXPECT_EQ(finished, torn.finished);
  // Items counts the whole records kept: 2, because the torn third is not counted.
  EXPECT_EQ(journal.Items(), 2);
  // The third item is appended again because its torn record was discarded.
  ASSERT_TRUE(journal.Append(RowAt(2), PackageRowAt(2)));
  ASSERT_TRUE(journal.Append(RowAt(3), PackageRowAt(3)));
  EXPECT_EQ(journal.Items(), 4);
  ASSERT_TRUE(journal.Close());
  const JournalScan continued = ScanJournal(Path());
  EXPECT_EQ(continued.finished, (std::vector<ItemRow>{RowAt(0), RowAt(1), RowAt(2), RowAt(3)}));
  // No dropped bytes remain, so the torn tail was cut from the file, not merely skipped when
  // reading.
  EXPECT_EQ(continued.droppedBytes, 0u);
}

// The rows a run was given travel with its items, so that the rows still to
// copy can be told after a restart; continuing keeps them and adds others.
TEST_F(JournalTest, GivenRowsTellWhatIsStillToCopy) {
  RunJournal journal;
  ASSERT_TRUE(journal.Start(Path(), head));
  // The whole list the run was handed is recorded first; items may then finish in any order.
  ASSERT_TRUE(journal.AppendGiven({RowAt(0), RowAt(1), RowAt(2), RowAt(3)}));
  ASSERT_TRUE(journal.Append(RowAt(2), PackageRowAt(2)));
  ASSERT_TRUE(journal.Append(RowAt(0), PackageRowAt(0)));
  ASSERT_TRUE(journal.Close());
  const JournalScan scan = ScanJournal(Path());
  // finished keeps the append order (2, then 0), not the list order.
  EXPECT_EQ(scan.finished, (std::vector<ItemRow>{RowAt(2), RowAt(0)}));
  EXPECT_EQ(scan.given, (std::vector<ItemRow>{RowAt(0), RowAt(1), RowAt(2), RowAt(3)}));
  // Given rows minus finished rows, in given order: 0, 1, 2, 3 minus {2, 0} leaves 1 and 3.
  EXPECT_EQ(RowsStillToCopy(scan), (std::vector<ItemRow>{RowAt(1), RowAt(3)}));

  std::vector<ItemRow> finished;
  // The same RunJournal object is reused after Close.
  ASSERT_TRUE(journal.Continue(Path(), head, &finished));
  EXPECT_EQ(finished, scan.finished);  // the given rows are kept, not cut off
  // Rows given after continuing are added to the earlier given rows: 0 to 4 are given and 2, 0, 1
  // are finished, which leaves 3 and 4.
  ASSERT_TRUE(journal.AppendGiven({RowAt(4)}));
  ASSERT_TRUE(journal.Append(RowAt(1), PackageRowAt(1)));
  ASSERT_TRUE(journal.Close());
  const JournalScan continued = ScanJournal(Path());
  EXPECT_EQ(continued.finished, (std::vector<ItemRow>{RowAt(2), RowAt(0), RowAt(1)}));
  EXPECT_EQ(RowsStillToCopy(continued), (std::vector<ItemRow>{RowAt(3), RowAt(4)}));
  // A journal without them (an earlier version's) has nothing to put back.
  Write(2);
  EXPECT_TRUE(RowsStillToCopy(ScanJournal(Path())).empty());
}

// Where the list files cannot be compared (the window's list is no file, or
// the journal names none), rows its runs were never given mark another list.
TEST(JournalMismatch, RowsNeverGivenMarkAnotherList) {
  // Name, URL and ID are all derived from the id.
  auto row = [](const std::string& id) { return ItemRow{"item " + id, "1.00", "http://shop/" + id, id}; };
  const settings::CopyOptions options = Options(false, false, FallPolicy::Keep, kTaobao);
  // The scan is built by hand, with no file behind it: rows 1 to 3 were given and row 1 finished.
  JournalScan scan;
  scan.state = JournalScan::State::Readable;
  scan.head = MakeJournalHead(options, "/out/pkg");
  scan.given = {row("1"), row("2"), row("3")};
  scan.finished = {row("1")};
  const JournalHead window = MakeJournalHead(options, "/out/pkg");
  const JournalHead ofList = MakeJournalHead(options, "/out/pkg", "/r/items.txt");
  // The reason gives the count of current rows never given and the first such ID, here 1 row and
  // ID 4.
  const std::string foreignOne = "列表：现在的列表有 1 个宝贝不在未完成的采集中（如 4）";
  const struct {
    const char* what;
    std::vector<ItemRow> rows;
    std::string reason;
  } cases[] = {
      {"the rows still to copy", {row("2"), row("3")}, ""},
      {"the whole list again, a row renamed", {row("1"), {"new name", "2.00", "http://x/", "2"}, row("3")}, ""},
      {"a row less", {row("3")}, ""},
      {"a row without ID aside", {row("2"), {"no id", "", "", ""}}, ""},
      {"a row more", {row("2"), row("4")}, foreignOne},
      {"another list", {row("7"), row("8")}, "列表：现在的列表有 2 个宝贝不在未完成的采集中（如 7）"},
  };
  for (const auto& c : cases) EXPECT_EQ(JournalMismatch(scan, window, c.rows), c.reason) << c.what;

  // Another option and another list are both named.
  const JournalHead assistant = MakeJournalHead(Options(false, false, FallPolicy::Keep, kAssistant), "/out/pkg");
  // The head reason comes first and the list reason follows, after a full-width semicolon.
  EXPECT_EQ(JournalMismatch(scan, assistant, {row("4")}),
            "生成选项：未完成的采集为“生成淘宝助理5.X数据”，现在为“生成阿里巴巴商机助理数据包”；" + foreignOne);
  // A list file run continuing a journal of the window compares rows; two
  // journals of list files compare the files alone.
  EXPECT_EQ(JournalMismatch(scan, ofList, {row("4")}), foreignOne);
  JournalScan ofFile = scan;
  ofFile.head = ofList;
  // Both heads name the same list file, so the rows are not checked and row 4 passes.
  EXPECT_EQ(JournalMismatch(ofFile, ofList, {row("4")}), "");
  // A journal of an earlier version records no given rows: any rows fit.
  JournalScan earlier = scan;
  // With no given rows there is nothing to compare against, so even row 9 fits.
  earlier.given.clear();
  EXPECT_EQ(JournalMismatch(earlier, window, {row("9")}), "");
}

TEST_F(JournalTest, AJournalThatDoesNotFitIsLeftAsItWas) {
  Write(2);
  const std::string before = Bytes(Path());
  RunJournal journal;
  // The result converts to false on refusal, and its error text carries the head-mismatch reason.
  const text::WriteResult refused = journal.Continue(
      Path(), MakeJournalHead(Options(true, false, FallPolicy::RetryThenDelete, kAssistant), "/out/pkg"));
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error.find("生成选项"), std::string::npos);
  // A refused Continue leaves the journal closed and its file byte for byte as it was, so the run
  // can still be continued with matching options.
  EXPECT_FALSE(journal.IsOpen());
  EXPECT_EQ(Bytes(Path()), before);

  // Nor is a file that is no journal continued or changed.
  const std::string other = dir / "list.txt";
  // A file that is not a journal must be rejected, not truncated as if it were a torn journal.
  ASSERT_TRUE(text::WriteFileAtomically(other, "a||1||x||2\r\n"));
  EXPECT_FALSE(journal.Continue(other, head));
  EXPECT_EQ(Bytes(other), "a||1||x||2\r\n");
}

TEST_F(JournalTest, TwoRunsNeverShareOneJournal) {
  Write(1);
  RunJournal first;
  // While first holds the journal open, a second RunJournal may neither continue it nor start it
  // afresh.
  ASSERT_TRUE(first.Continue(Path(), head));
  RunJournal second;
  EXPECT_FALSE(second.Continue(Path(), head));
  EXPECT_FALSE(second.Start(Path(), head));
  // The refused Start did not empty the file: its one item is still there.
  EXPECT_EQ(ScanJournal(Path()).finished.size(), 1u);  // the refused start emptied nothing
  ASSERT_TRUE(first.Close());
  // Once first has closed, Start succeeds and replaces the journal with an empty one.
  EXPECT_TRUE(second.Start(Path(), head));  // afresh: the old items are gone
  ASSERT_TRUE(second.Close());
  EXPECT_TRUE(ScanJournal(Path()).finished.empty());
  EXPECT_TRUE(RemoveJournal(Path()));
  EXPECT_FALSE(fs::exists(Path()));
  // Removing a journal that is already gone still reports success, so cleanup can be repeated.
  EXPECT_TRUE(RemoveJournal(Path()));  // gone already
}

TEST_F(JournalTest, FiveWorkersAppendAtOnce) {
  RunJournal journal;
  ASSERT_TRUE(journal.Start(Path(), head));
  std::vector<std::thread> workers;
  // Worker w appends indices w, w+5, w+10 and so on, so the five workers together write each of
  // the 100 rows exactly once, concurrently through one RunJournal.
  for (int w = 0; w < 5; ++w)
    workers.emplace_back([&journal, w] {
      for (int i = w; i < 100; i += 5) EXPECT_TRUE(journal.Append(RowAt(i), PackageRowAt(i)));
    });
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(journal.Close());
  JournalReader reader;
  ASSERT_TRUE(reader.Open(Path()));
  std::vector<bool> seen(100, false);
  JournalEntry entry;
  while (reader.Next(entry)) {
    // The order across threads is not fixed, so each entry is identified by its offer ID.
    const int i = std::stoi(entry.listRow.offerId) - 1000;
    ASSERT_TRUE(i >= 0 && i < 100 && !seen[static_cast<size_t>(i)]);
    // Each entry carries its own package row intact, so concurrent records were not mixed byte by
    // byte.
    EXPECT_EQ(entry.packageRow, PackageRowAt(i));
    seen[static_cast<size_t>(i)] = true;
  }
  // All 100 rows seen means no append was lost.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 100);
}

TEST(FinishedListRows, FindsEachJournalledRowOnceInAChangedList) {
  const ItemRow a{"a", "1", "http://a", "11"};
  const ItemRow b{"b", "2", "http://b", "22"};
  const ItemRow c{"c", "3", "http://c", "33"};
  // Same URL and ID as b, but a different name and price.
  const ItemRow bRenamed{"b (new name)", "2.5", "http://b", "22"};
  const struct {
    const char* name;
    std::vector<ItemRow> list;
    std::vector<ItemRow> journalled;
    std::vector<bool> finished;
  } cases[] = {
      {"in order", {a, b, c}, {c, a}, {true, false, true}},
      {"reordered", {c, b, a}, {a}, {false, false, true}},
      {"collected again since", {a, bRenamed, c}, {b}, {false, true, false}},
      {"listed twice, copied once so far", {a, a, b}, {a}, {true, false, false}},
      {"listed twice, copied twice", {a, a, b}, {a, a}, {true, true, false}},
      {"the equal row comes first", {a, bRenamed, b}, {b}, {false, false, true}},
      {"gone from the list", {a, c}, {b}, {false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(FinishedListRows(c.list, c.journalled), c.finished) << c.name;
}

TEST(RunTemporaryFiles, OnlyThoseOfThisOutput) {
  TestFolder dir;
  const std::string package = dir / "pkg.csv";
  const std::string pictures = dir / "pkg";
  fs::create_directories(pictures + "/连衣裙");
  fs::create_directories(dir / "elsewhere");
  // The package file, or a file anywhere under the picture folder including subfolders, followed
  // by ".varnel-tmp-" and six characters.
  const std::vector<std::string> ours = {package + ".varnel-tmp-Ab12Cd", pictures + "/0123.tbi.varnel-tmp-xyzXYZ",
                                         pictures + "/连衣裙/abcdef.jpg.varnel-tmp-000000"};
  // Each file here differs from ours in one respect: another base file, a suffix of the wrong
  // length, no suffix, reachable only through a link, or another program's suffix.
  const std::vector<std::string> others = {
      dir / "items.txt.varnel-tmp-Ab12Cd",       // the list's, beside the package
      dir / "pkg.csv.varnel-tmp-short",          // not an atomic writer's name
      pictures + "/0123.tbi",                    // a picture
      dir / "elsewhere/a.jpg.varnel-tmp-aaaaaa", // reached only through a link
      // a user's files that end like another program's temporaries
      package + ".tmp-Ab12Cd", pictures + "/report.doc.tmp-Ab12Cd", pictures + "/.tmp-abcdefghijkl",
  };
  for (const std::string& f : ours) ASSERT_TRUE(text::WriteFileAtomically(f, "x"));
  for (const std::string& f : others) ASSERT_TRUE(text::WriteFileAtomically(f, "x"));
  // The link makes elsewhere reachable from inside pictures, yet its temporary must not be found,
  // so the walk does not follow directory links.
  fs::create_directory_symlink(dir / "elsewhere", pictures + "/link");

  std::vector<std::string> found = RunTemporaryFiles(package, pictures);
  // The order of the found files is not fixed, so both lists are sorted before comparing.
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = ours;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  int removed = 0;
  EXPECT_TRUE(RemoveRunTemporaryFiles(package, pictures, &removed));
  // Removal reports its count through the out parameter: three files.
  EXPECT_EQ(removed, 3);
  for (const std::string& f : ours) EXPECT_FALSE(fs::exists(f)) << f;
  for (const std::string& f : others) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(RunTemporaryFiles(package, pictures).empty());
}

TEST(FindUnfinishedRuns, NamesThePackageOfEachJournal) {
  TestFolder dir;
  RunJournal journal;
  const JournalHead head = MakeJournalHead(Options(false, false, FallPolicy::RetryThenDelete, kTaobao), dir / "b");
  ASSERT_TRUE(journal.Start(JournalPath(dir / "b.csv"), head));
  ASSERT_TRUE(journal.Close());
  // a.csv's journal is left open, and FindUnfinishedRuns still lists it.
  ASSERT_TRUE(journal.Start(JournalPath(dir / "a.csv"), head));  // still running: found too
  // other.part is not a journal and is skipped. An existing b.csv package does not hide b's
  // journal.
  ASSERT_TRUE(text::WriteFileAtomically(dir / "other.part", "not a journal"));
  ASSERT_TRUE(text::WriteFileAtomically(dir / "b.csv", "package"));

  const std::vector<UnfinishedRun> runs = FindUnfinishedRuns(dir.Path());
  // Only the two journals count, and a comes before b even though b's journal was written first.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].packagePath, dir / "a.csv");
  EXPECT_EQ(runs[1].packagePath, dir / "b.csv");
  EXPECT_EQ(runs[1].journalPath, dir / "b.csv.part");
  EXPECT_EQ(runs[1].head, head);
  // A missing folder yields no runs rather than an error.
  EXPECT_TRUE(FindUnfinishedRuns(dir / "missing").empty());
  // Closes the journal that was left open.
  EXPECT_TRUE(journal.Close());
}

}  // namespace
}  // namespace varnel::copy
