// The command line's batched log: lines gathered and written in one piece,
// in order, within the interval and at the end.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "core/ports/ConsoleLog.h"

namespace varnel::ports {
namespace {

// A stream target that the log's flusher thread may write while the test
// reads it.
class LockedText : public std::streambuf {
 public:
  std::string Text() {
    std::lock_guard lock(m_mutex);
    return m_text;
  }
  int Writes() {
    std::lock_guard lock(m_mutex);
    return m_writes;
  }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize n) override {
    std::lock_guard lock(m_mutex);
    m_text.append(data, static_cast<size_t>(n));
    ++m_writes;
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    xsputn(&one, 1);
    return c;
  }

 private:
  std::mutex m_mutex;
  std::string m_text;
  int m_writes = 0;
};

TEST(ConsoleLogBatch, LinesComeInOrderInFewWritesAndAllByTheEnd) {
  LockedText target;
  std::ostream out(&target);
  std::string expected;
  {
    ConsoleLog log(out, ConsoleLog::LineEnd::Newline, ConsoleLog::Flushing::Batched);
    for (int i = 0; i < 50; ++i) {
      log.AppendLog("第：" + std::to_string(i) + " 个宝贝\r\n");
      expected += "第：" + std::to_string(i) + " 个宝贝\n";
    }
    log.WriteBlock("复制已经完成：\n");
    expected += "复制已经完成：\n";
    // The block came after the lines, and with them.
    EXPECT_EQ(target.Text(), expected);
    EXPECT_LT(target.Writes(), 50);
    log.AppendLog("last\r\n");
    expected += "last\n";
  }
  EXPECT_EQ(target.Text(), expected);  // the end writes what was gathered
}

TEST(ConsoleLogBatch, AGatheredLineIsWrittenWithinTheIntervalWithoutAFlush) {
  LockedText target;
  std::ostream out(&target);
  ConsoleLog log(out, ConsoleLog::LineEnd::AsWritten, ConsoleLog::Flushing::Batched);
  log.AppendLog("开始下载\r\n");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (target.Text().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(target.Text(), "开始下载\r\n");
  log.AppendLog("第二行\r\n");
  log.Flush();
  EXPECT_EQ(target.Text(), "开始下载\r\n第二行\r\n");
}

}  // namespace
}  // namespace varnel::ports
