// The log events worded as the activity log has always written its lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ports/LogEvent.h"
#include "core/ports/LogSink.h"

namespace varnel::ports {
namespace {

// A fixed time text, so each expected line is this prefix followed directly by the words, with no
// separator between them.
constexpr char kTime[] = "2026年12月17日7时4分31秒";

// Fills the fields every kind uses; count, failed, untried and path keep their defaults unless
// Counted or WithPath sets them.
LogEvent Event(LogKind kind, int worker, long long row, long long total, std::string detail = {}) {
  LogEvent event;
  event.kind = kind;
  event.time = kTime;
  event.worker = worker;
  event.row = row;
  event.total = total;
  event.detail = std::move(detail);
  return event;
}

// Takes the event by value and returns the changed copy, so calls nest, as in Counted(Event(...),
// 12, 2).
LogEvent Counted(LogEvent event, long long count, long long failed = 0, long long untried = 0) {
  event.count = count;
  event.failed = failed;
  event.untried = untried;
  return event;
}

// Sets only the path that the package events print.
LogEvent WithPath(LogEvent event, std::string path) {
  event.path = std::move(path);
  return event;
}

// ItemDone and ItemNotCopied read the same, with the detail left out; the summary adds the untried
// part only when untried is not zero; CollectFinished names failed pages only when detail is
// given; Note and Step print their detail as it stands.
TEST(LogEvent, WordedAsTheLogLines) {
  struct Case {
    const char* name;
    LogEvent event;
    std::string words;  // the line after its time
  } cases[] = {
      {"item started", Event(LogKind::ItemStarted, 2, 5, 14, "连衣裙"), "线程：2  开始下载 第：5/14 个宝贝:连衣裙"},
      {"retry", Event(LogKind::ItemRetry, 2, 5, 14), "线程：2  第5个宝贝下载失败！正在重试！"},
      {"given up", Event(LogKind::ItemGivenUp, 2, 5, 14), "线程：2  第5个宝贝下载失败！####################"},
      {"done", Event(LogKind::ItemDone, 3, 5, 14), " 线程：3 第：5/14 个宝贝 下载完成！"},
      {"not copied", Event(LogKind::ItemNotCopied, 3, 5, 14, "宝贝没有标题"), " 线程：3 第：5/14 个宝贝 下载完成！"},
      {"failed", Event(LogKind::ItemFailed, 1, 7, 14, "图片文件写入失败"), "线程：1  第7个宝贝处理出错：图片文件写入失败"},
      {"summary", Counted(Event(LogKind::RunSummary, 4, 14, 14), 12, 2),
       " 线程：4 第：14/14 个宝贝 下载完成！成功： 12 失败：2 正在写文件..."},
      {"summary untried", Counted(Event(LogKind::RunSummary, 4, 9, 14), 3, 11, 5),
       " 线程：4 第：9/14 个宝贝 下载完成！成功： 3 失败：11（其中未尝试：5） 正在写文件..."},
      {"written", WithPath(Event(LogKind::PackageWritten, 0, 0, 0), "/p/a.csv"), " 文件写成功！"},
      {"nothing written", WithPath(Event(LogKind::NothingWritten, 0, 0, 0), "/p/a.csv"),
       " 没有复制成功的宝贝，未写文件：/p/a.csv"},
      {"write failed", WithPath(Event(LogKind::PackageFailed, 0, 0, 0, "磁盘已满"), "/p/a.csv"),
       " 文件写失败！/p/a.csv（磁盘已满）"},
      {"stopped", Counted(Event(LogKind::RunStopped, 0, 0, 6), 1, 2, 3),
       "  复制已停止：共 6 个宝贝，成功： 1 失败：2 未完成：3"},
      {"page started", Event(LogKind::PageStarted, 1, 2, 3), "  线程：1  正在读取宝贝列表 第：  2 /3 页"},
      {"page failed", Event(LogKind::PageFailed, 1, 2, 3, "HTTP 503"), "  线程：1  第2页读取失败：HTTP 503"},
      {"page read", Counted(Event(LogKind::PageRead, 1, 3, 3), 4), "  线程：1  读取成功，成功提取了：  4  个宝贝"},
      {"collected", Counted(Event(LogKind::CollectFinished, 1, 3, 3), 7), "  宝贝下载完成 【共提取了：  7  个宝贝】"},
      {"collected missing pages", Counted(Event(LogKind::CollectFinished, 1, 3, 3, "2、3"), 4),
       "  宝贝下载完成 【共提取了：  4  个宝贝】，第 2、3 页读取失败"},
      {"blocked", Event(LogKind::Blocked, 1, 0, 0), "  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！"},
      {"note", Event(LogKind::Note, 0, 0, 0, "  去除空ID宝贝【实际宝贝数量为2  个宝贝】"),
       "  去除空ID宝贝【实际宝贝数量为2  个宝贝】"},
      {"step keeps its words", Event(LogKind::Step, 2, 5, 14, " 线程：2  正在下载第:5/14 个宝贝 描述图片 1/3"),
       " 线程：2  正在下载第:5/14 个宝贝 描述图片 1/3"},
  };
  // Every formatted line is the time, then the words, then "\r\n", whatever the kind.
  for (const Case& c : cases) EXPECT_EQ(FormatLogEvent(c.event), kTime + c.words + "\r\n") << c.name;
}

// A sink that wants only text gets each event as its line; words given with
// their line end keep one.
TEST(LogEvent, TextSinkGetsTheLines) {
  // Overrides only AppendLog, so the lines it collects come from LogSink's own AppendEvent
  // formatting each event.
  struct Lines : LogSink {
    std::vector<std::string> lines;
    void AppendLog(const std::string& line) override { lines.push_back(line); }
  } sink;
  // The words come with their own "\r\n"; the check on detail shows WordsNow stores them without
  // it, so the sink's line ends in a single "\r\n", not two.
  LogEvent note = WordsNow("  描述超链接处理完毕\r\n");
  sink.AppendEvent(note);
  sink.AppendEvent(Event(LogKind::ItemRetry, 2, 5, 14));
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(note.detail, "  描述超链接处理完毕");
  // WordsNow stamps its own time, so the expected line is built from note.time and not from kTime.
  EXPECT_EQ(sink.lines[0], note.time + "  描述超链接处理完毕\r\n");
  EXPECT_EQ(sink.lines[1], std::string(kTime) + "线程：2  第5个宝贝下载失败！正在重试！\r\n");
}

}  // namespace
}  // namespace varnel::ports
