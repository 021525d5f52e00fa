// The console log: line ends as asked, and whole lines under concurrent writers.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ports/ConsoleLog.h"

namespace varnel::ports {
namespace {

// Each case writes one line through a fresh log into its own stream, so the stream holds exactly
// that line; Newline turns any run of trailing "\r\n" into a single "\n" and adds one when the
// line has no end, even for an empty line, while AsWritten leaves the text untouched.
TEST(ConsoleLog, LineEnds) {
  struct Case {
    ConsoleLog::LineEnd lineEnd;
    std::string line, written;
  } cases[] = {
      {ConsoleLog::LineEnd::AsWritten, "日志行\r\n", "日志行\r\n"},
      {ConsoleLog::LineEnd::AsWritten, "no end", "no end"},
      {ConsoleLog::LineEnd::Newline, "日志行\r\n", "日志行\n"},
      {ConsoleLog::LineEnd::Newline, "two ends\r\n\r\n", "two ends\n"},
      {ConsoleLog::LineEnd::Newline, "no end", "no end\n"},
      {ConsoleLog::LineEnd::Newline, "", "\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    ConsoleLog log(out, c.lineEnd);
    log.AppendLog(c.line);
    EXPECT_EQ(out.str(), c.written) << c.line;
  }
  // WriteBlock is checked on its own: even under Newline it writes its text as given and keeps the
  // "\r\n".
  std::ostringstream out;
  ConsoleLog log(out, ConsoleLog::LineEnd::Newline);
  log.WriteBlock("a\r\nb\n");
  EXPECT_EQ(out.str(), "a\r\nb\n");
}

// Six threads each append 300 lines while the log is shared; any write interleaved inside a line
// would split or merge lines and change what getline reads back.
TEST(ConsoleLog, LinesFromManyThreadsStayWhole) {
  std::ostringstream out;
  ConsoleLog log(out, ConsoleLog::LineEnd::Newline);
  constexpr int kThreads = 6;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i)
        log.AppendLog("线程：" + std::to_string(t) + " 第：" + std::to_string(i) + std::string(40, 'x') + "\r\n");
    });
  for (std::thread& thread : threads) thread.join();

  std::map<std::string, int> seen;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) ++seen[line];
  // All 1800 lines are distinct, and each must be seen exactly once, so no line is lost, doubled
  // or torn.
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i)
      EXPECT_EQ(seen["线程：" + std::to_string(t) + " 第：" + std::to_string(i) + std::string(40, 'x')], 1);
}

}  // namespace
}  // namespace varnel::ports
