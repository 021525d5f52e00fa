// What the desktop program asks about a run that did not finish: which
// journal can be continued and how the question offers it, and the mention of
// the run directory's unfinished runs at start.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "RecordingPorts.h"
#include "TestFolder.h"
#include "core/copy/UnfinishedRunQuestions.h"
#include "core/text/AtomicFile.h"

namespace varnel::copy {
namespace {

namespace fs = std::filesystem;
using settings::FallPolicy;
using settings::PackageType;
using State = JournalAtOutput::State;

// Downloads are on with retry-then-delete fall; only the type and folder vary, so two heads with
// the same folder differ in package type alone.
JournalHead Head(PackageType type, const std::string& folder) {
  settings::CopyOptions options;
  options.download = true;
  options.fall = FallPolicy::RetryThenDelete;
  options.type = type;
  return MakeJournalHead(options, folder);
}

// A closed journal of `items` items beside `package`.
void WriteJournal(const std::string& package, const JournalHead& head, int items) {
  // Start replaces any journal already at the path, so rewriting a package's journal with new
  // items is enough.
  RunJournal journal;
  ASSERT_TRUE(journal.Start(JournalPath(package), head));
  for (int i = 0; i < items; ++i)
    ASSERT_TRUE(journal.Append({"宝贝", "1.00", "http://item/" + std::to_string(i), std::to_string(i)}, "row\r\n"));
  ASSERT_TRUE(journal.Close());
}

TEST(InspectJournal, JudgesTheJournalAsARunWould) {
  TestFolder dir;
  const std::string package = dir / "pkg.csv";
  const JournalHead head = Head(PackageType::TaobaoAssistant, dir / "pkg");

  // No journal file at all is None.
  EXPECT_EQ(InspectJournal(package, head).state, State::None);
  // The empty file of a run killed as it began its journal holds nothing.
  ASSERT_TRUE(text::WriteFileAtomically(JournalPath(package), ""));
  EXPECT_EQ(InspectJournal(package, head).state, State::None);

  WriteJournal(package, head, 3);
  // Fits when the head matches; finishedItems counts the whole items and journalPath is the
  // package path plus ".part".
  JournalAtOutput fits = InspectJournal(package, head);
  EXPECT_EQ(fits.state, State::Fits);
  EXPECT_TRUE(fits.readable);
  EXPECT_EQ(fits.finishedItems, 3u);
  EXPECT_EQ(fits.journalPath, package + ".part");

  const JournalHead other = Head(PackageType::BusinessAssistant, dir / "pkg");
  // A readable mismatch still reports the item count and the same reason HeadMismatch gives, so
  // the question can show both.
  JournalAtOutput mismatch = InspectJournal(package, other);
  EXPECT_EQ(mismatch.state, State::DoesNotFit);
  EXPECT_EQ(mismatch.finishedItems, 3u);
  EXPECT_EQ(mismatch.reason, HeadMismatch(head, other));

  // Content that is not a journal gives DoesNotFit with readable false and a reason naming an
  // unreadable journal file.
  ASSERT_TRUE(text::WriteFileAtomically(JournalPath(package), "not a journal"));
  JournalAtOutput unreadable = InspectJournal(package, head);
  EXPECT_EQ(unreadable.state, State::DoesNotFit);
  EXPECT_FALSE(unreadable.readable);
  EXPECT_NE(unreadable.reason.find("断点文件无法读取"), std::string::npos);
}

TEST(AskAboutJournal, OffersContinueOnlyForAJournalThatFits) {
  // The fields in order: state, journal path, readable, finished items, reason.
  JournalAtOutput fits{State::Fits, "/out/pkg.csv.part", true, 4, ""};
  JournalAtOutput mismatch{State::DoesNotFit, "/out/pkg.csv.part", true, 4, "生成选项：不同"};
  JournalAtOutput unreadable{State::DoesNotFit, "/out/pkg.csv.part", false, 0, "断点文件无法读取（坏）"};
  // A journal that fits is offered continue, start afresh or cancel; any other journal is offered
  // only start afresh or cancel.
  const std::vector<std::string> three = {"继续复制", "重新开始", "取消"}, two = {"重新开始", "取消"};
  const struct {
    const char* name;
    const JournalAtOutput* journal;
    std::optional<std::string> answer;  // none: the box is closed
    JournalChoice expected;
    std::vector<std::string> offered;
  } cases[] = {
      {"fits, continued", &fits, "继续复制", JournalChoice::Continue, three},
      {"fits, started afresh", &fits, "重新开始", JournalChoice::StartAfresh, three},
      {"fits, cancelled", &fits, "取消", JournalChoice::Cancel, three},
      {"fits, box closed", &fits, std::nullopt, JournalChoice::Cancel, three},
      {"does not fit, started afresh", &mismatch, "重新开始", JournalChoice::StartAfresh, two},
      {"does not fit, continue not offered", &mismatch, "继续复制", JournalChoice::Cancel, two},
      {"does not fit, box closed", &mismatch, std::nullopt, JournalChoice::Cancel, two},
      {"unreadable, started afresh", &unreadable, "重新开始", JournalChoice::StartAfresh, two},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScriptedChoices dialog;
    if (c.answer) dialog.answers.push_back(*c.answer);
    // Closing the box, or an answer that was not offered (continue on a mismatch), counts as
    // Cancel.
    EXPECT_EQ(AskAboutJournal(dialog, "/out/pkg.csv", *c.journal), c.expected);
    ASSERT_EQ(dialog.asked.size(), 1u);
    const ports::ChoiceRequest& asked = dialog.asked[0];
    EXPECT_EQ(asked.choices, c.offered);
    // cancelChoice and defaultChoice are indexes into choices.
    EXPECT_EQ(asked.choices[asked.cancelChoice], "取消");
    // Enter continues a journal that fits and discards none that does not.
    EXPECT_EQ(asked.choices[asked.defaultChoice], c.offered.size() == 3 ? "继续复制" : "取消");
    EXPECT_EQ(asked.title, "提示");
    EXPECT_NE(asked.text.find("/out/pkg.csv"), std::string::npos);
    // The finished-item count appears in the text only when the journal is readable.
    EXPECT_EQ(asked.text.find("已完成 4 个宝贝") != std::string::npos, c.journal->readable) << asked.text;
    if (c.journal->state == State::DoesNotFit) {
      // A journal that does not fit has its reason quoted in the question.
      EXPECT_NE(asked.text.find(c.journal->reason), std::string::npos);
    }
  }

  fakes::ScriptedChoices dialog;
  // A default JournalAtOutput asks nothing and returns Continue, so the run goes straight on.
  EXPECT_EQ(AskAboutJournal(dialog, "/out/pkg.csv", JournalAtOutput{}), JournalChoice::Continue);
  EXPECT_TRUE(dialog.asked.empty());
}

TEST(OfferUnfinishedRun, NamesEveryRunAndOffersTheNewest) {
  TestFolder dir;
  fakes::ScriptedChoices dialog;
  fakes::RecordingLog log;
  // An empty folder returns an empty path without asking or logging.
  EXPECT_EQ(OfferUnfinishedRun(dialog, log, dir.Path()), "");
  EXPECT_TRUE(dialog.asked.empty());
  EXPECT_TRUE(log.lines.empty());

  const JournalHead head = Head(PackageType::TaobaoAssistant, dir / "x");
  WriteJournal(dir / "a.csv", head, 1);
  WriteJournal(dir / "b.csv", head, 1);
  WriteJournal(dir / "c.csv", head, 1);
  // b was written last; the order of the names is the folder's.
  const auto now = fs::file_time_type::clock::now();
  // b is given the newest time although it was written in the middle; c is an hour old and a two
  // hours old.
  fs::last_write_time(JournalPath(dir / "a.csv"), now - std::chrono::hours(2));
  fs::last_write_time(JournalPath(dir / "b.csv"), now);
  fs::last_write_time(JournalPath(dir / "c.csv"), now - std::chrono::hours(1));

  const struct {
    const char* name;
    std::optional<std::string> answer;
    std::string taken;
  } cases[] = {{"taken", "是", dir / "b.csv"}, {"declined", "否", ""}, {"box closed", std::nullopt, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.asked.clear();
    log.lines.clear();
    if (c.answer) dialog.answers.push_back(*c.answer);
    EXPECT_EQ(OfferUnfinishedRun(dialog, log, dir.Path()), c.taken);
    ASSERT_EQ(dialog.asked.size(), 1u);
    const std::string& text = dialog.asked[0].text;
    // All runs are listed in the folder's order a, b, c, whatever their age.
    EXPECT_NE(text.find(dir / "a.csv\n" + dir / "b.csv\n" + dir / "c.csv\n"), std::string::npos) << text;
    // The newest run is named on the line after the question that offers it.
    EXPECT_NE(text.find("最近的一个放入保存路径吗？\n" + dir / "b.csv\n"), std::string::npos) << text;
    EXPECT_EQ(dialog.asked[0].choices, (std::vector<std::string>{"是", "否"}));
    // Three lines are logged per offer; the second holds b.csv followed by CRLF.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[1].find("  发现未完成的复制：" + dir / "b.csv\r\n"), std::string::npos);
  }

  // One run alone is offered by itself.
  fs::remove(JournalPath(dir / "a.csv"));
  fs::remove(JournalPath(dir / "b.csv"));
  dialog.asked.clear();
  dialog.answers.push_back("是");
  // With only c's journal left, its path is followed directly by the single-run question.
  EXPECT_EQ(OfferUnfinishedRun(dialog, log, dir.Path()), dir / "c.csv");
  EXPECT_NE(dialog.asked[0].text.find(dir / "c.csv\n要把它放入保存路径吗？"), std::string::npos);
}

}  // namespace
}  // namespace varnel::copy
