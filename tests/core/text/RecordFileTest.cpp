// The append-only record file: whole records back, torn ends left out and cut
// off, one writer at a time, appends from many threads, a full disk.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "TestFolder.h"
#include "core/text/AtomicFile.h"
#include "core/text/RecordFile.h"

namespace varnel::text {
namespace {

std::vector<std::string> ReadAll(const std::string& path, RecordFileReader* keep = nullptr) {
  RecordFileReader local;
  RecordFileReader& reader = keep ? *keep : local;
  std::vector<std::string> records;
  if (!reader.Open(path)) return records;
  std::string payload;
  while (reader.Next(payload)) records.push_back(payload);
  return records;
}

std::string Bytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// Payloads that look like the framing itself, or hold any byte.
const std::vector<std::string> kPayloads = {"first", "", std::string("a\0b\n#3 00000000\n", 17), "中文\r\n",
                                            std::string(70000, 'x')};

std::string WriteSample(const TestFolder& dir) {
  const std::string path = dir / "log";
  RecordFileWriter writer;
  EXPECT_TRUE(writer.Create(path, kPayloads[0]));
  for (size_t i = 1; i < kPayloads.size(); ++i) EXPECT_TRUE(writer.Append(kPayloads[i]));
  EXPECT_TRUE(writer.Close());
  return path;
}

TEST(RecordFile, EveryRecordComesBackAsWritten) {
  TestFolder dir;
  const std::string path = WriteSample(dir);
  RecordFileReader reader;
  EXPECT_EQ(ReadAll(path, &reader), kPayloads);
  EXPECT_FALSE(reader.StoppedEarly());
  EXPECT_EQ(reader.ValidBytes(), reader.FileBytes());
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the check value of CRC-32

  RecordFileReader missing;
  EXPECT_FALSE(missing.Open(dir / "none"));
  EXPECT_TRUE(missing.Missing());
}

// A record appended in pieces reads back as one payload; the checksums a
// reader was told are checked already are skipped, and only those.
TEST(RecordFile, PiecesMakeOneRecordAndCheckedRecordsAreTrusted) {
  TestFolder dir;
  const std::string path = dir / "log";
  {
    RecordFileWriter writer;
    ASSERT_TRUE(writer.Create(path, "head"));
    ASSERT_TRUE(writer.Append({"ab", "", std::string(70000, 'y'), "c"}));
    ASSERT_TRUE(writer.Append("tail"));
  }
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"head", "ab" + std::string(70000, 'y') + "c", "tail"}));
  RecordFileReader first;
  std::string payload;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(first.Next(payload));
  ASSERT_TRUE(first.Next(payload));
  const std::uint64_t checked = first.ValidBytes();

  // One byte changed in each of the last two records.
  std::string bytes = Bytes(path);
  bytes[checked - 2] = 'z';
  bytes[bytes.size() - 2] = 'X';
  ASSERT_TRUE(WriteFileAtomically(path, bytes));
  EXPECT_EQ(ReadAll(path).size(), 1u);
  RecordFileReader trusting;
  ASSERT_TRUE(trusting.Open(path));
  trusting.TrustChecked(checked);
  std::vector<std::string> records;
  while (trusting.Next(payload)) records.push_back(payload);
  EXPECT_EQ(records.size(), 2u);
  EXPECT_TRUE(trusting.StoppedEarly());
}

TEST(RecordFile, ATornOrDamagedEndIsLeftOutAndCutOffOnReopen) {
  TestFolder dir;
  const std::string whole = Bytes(WriteSample(dir));
  const size_t lastStart = whole.rfind("#70000 ");
  ASSERT_NE(lastStart, std::string::npos);
  std::string flipped = whole;
  flipped[lastStart + 100] = 'y';  // the checksum no longer fits
  const struct {
    const char* name;
    std::string bytes;
    bool lastKept;  // the damage lies behind the last record
  } damaged[] = {
      {"cut inside the head line", whole.substr(0, lastStart + 3), false},
      {"cut inside the payload", whole.substr(0, lastStart + 20), false},
      {"the closing line feed missing", whole.substr(0, whole.size() - 1), false},
      {"a changed byte", flipped, false},
      {"not a record at all", whole.substr(0, lastStart) + "garbage", false},
      {"zeros a crash left behind", whole + std::string(4096, '\0'), true},
  };
  const std::vector<std::string> kept(kPayloads.begin(), kPayloads.end() - 1);
  for (size_t i = 0; i < std::size(damaged); ++i) {
    SCOPED_TRACE(damaged[i].name);
    const std::string path = dir / ("damaged" + std::to_string(i));
    ASSERT_TRUE(WriteFileAtomically(path, damaged[i].bytes));
    RecordFileReader reader;
    const std::vector<std::string> read = ReadAll(path, &reader);
    EXPECT_TRUE(reader.StoppedEarly());
    EXPECT_EQ(read, damaged[i].lastKept ? kPayloads : kept);

    // Continuing cuts the damage off, so new records follow whole ones.
    RecordFileWriter writer;
    int seen = 0;
    ASSERT_TRUE(writer.Reopen(path, [&](const std::string&, std::string&) {
      ++seen;
      return RecordFileWriter::Verdict::Keep;
    }));
    EXPECT_EQ(seen, static_cast<int>(read.size()));
    ASSERT_TRUE(writer.Append("after"));
    ASSERT_TRUE(writer.Close());
    std::vector<std::string> expected = read;
    expected.push_back("after");
    RecordFileReader again;
    EXPECT_EQ(ReadAll(path, &again), expected);
    EXPECT_FALSE(again.StoppedEarly());
  }
}

TEST(RecordFile, ReopenLeavesAFileItMustNotContinueAsItWas) {
  TestFolder dir;
  const std::string path = WriteSample(dir);
  const std::string before = Bytes(path);
  RecordFileWriter writer;
  const WriteResult refused = writer.Reopen(path, [](const std::string& payload, std::string& refusal) {
    refusal = "no " + payload;
    return RecordFileWriter::Verdict::Refuse;
  });
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error, "no first");
  EXPECT_EQ(Bytes(path), before);

  // Cutting at a record keeps only those before it.
  ASSERT_TRUE(writer.Reopen(path, [](const std::string& payload, std::string&) {
    return payload.empty() ? RecordFileWriter::Verdict::CutHere : RecordFileWriter::Verdict::Keep;
  }));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadAll(path), std::vector<std::string>{"first"});

  // A file that holds no record at all was never one of ours.
  const std::string other = dir / "notes.txt";
  ASSERT_TRUE(WriteFileAtomically(other, "my notes\n"));
  EXPECT_FALSE(writer.Reopen(other, nullptr));
  EXPECT_EQ(Bytes(other), "my notes\n");
}

TEST(RecordFile, OneWriterAtATime) {
  TestFolder dir;
  const std::string path = dir / "log";
  RecordFileWriter first;
  ASSERT_TRUE(first.Create(path, "head"));
  RecordFileWriter second;
  const WriteResult busy = second.Create(path, "other");
  EXPECT_FALSE(busy);
  EXPECT_NE(busy.error.find("in use"), std::string::npos);
  EXPECT_FALSE(second.Reopen(path, nullptr));
  ASSERT_TRUE(first.Append("row"));
  ASSERT_TRUE(first.Close());
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"head", "row"}));
  ASSERT_TRUE(second.Reopen(path, nullptr));
  EXPECT_TRUE(second.Close());
}

// A file about to be removed is released without a flush: what was appended
// is there to read, and the lock is free for the next writer at once.
TEST(RecordFile, ReleasedUnflushedItKeepsItsRecordsAndFreesItsLock) {
  TestFolder dir;
  const std::string path = dir / "log";
  RecordFileWriter first;
  ASSERT_TRUE(first.Create(path, "head"));
  ASSERT_TRUE(first.Append("row"));
  EXPECT_TRUE(first.FlushProblem());
  first.CloseUnflushed();
  EXPECT_FALSE(first.IsOpen());
  EXPECT_FALSE(first.FlushProblem());  // nothing open to ask about
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"head", "row"}));
  RecordFileWriter second;
  ASSERT_TRUE(second.Reopen(path, nullptr));
  ASSERT_TRUE(second.Append("more"));
  EXPECT_TRUE(second.Close());
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"head", "row", "more"}));
}

// A link or a pipe where the file should be is neither followed nor waited on.
TEST(RecordFile, OnlyAPlainFileIsWrittenOrRead) {
  TestFolder dir;
  const std::string target = dir / "precious";
  ASSERT_TRUE(WriteFileAtomically(target, "keep me"));
  ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
  RecordFileWriter writer;
  EXPECT_FALSE(writer.Create(dir / "link", "head"));
  EXPECT_EQ(Bytes(target), "keep me");

  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  RecordFileReader reader;
  EXPECT_FALSE(reader.Open(dir / "pipe"));
  EXPECT_FALSE(writer.Reopen(dir / "pipe", nullptr));
}

TEST(RecordFile, AppendsFromManyThreadsStayWhole) {
  TestFolder dir;
  const std::string path = dir / "log";
  RecordFileWriter writer;
  ASSERT_TRUE(writer.Create(path, "head"));
  std::vector<std::thread> threads;
  std::set<std::string> expected = {"head"};
  for (int t = 0; t < 5; ++t) {
    for (int i = 0; i < 200; ++i)
      expected.insert(std::to_string(t) + ":" + std::to_string(i) + std::string(i * 37, 'r'));
    threads.emplace_back([&writer, t] {
      for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(writer.Append(std::to_string(t) + ":" + std::to_string(i) + std::string(i * 37, 'r')));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(writer.Flush());
  const std::vector<std::string> read = ReadAll(path);  // while the writer is still open
  EXPECT_EQ(read.size(), 1001u);
  EXPECT_EQ(std::set<std::string>(read.begin(), read.end()), expected);
  EXPECT_TRUE(writer.Close());
}

// A file-size limit stands in for a full disk: the write that crosses it is
// cut short, and the writer takes the part back.
TEST(RecordFile, ARecordTheDiskCannotTakeIsTakenBack) {
  TestFolder dir;
  const std::string path = dir / "log";
  RecordFileWriter writer;
  ASSERT_TRUE(writer.Create(path, "head"));
  ASSERT_TRUE(writer.Append("one"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = static_cast<rlim_t>(st.st_size) + 100;
  const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const WriteResult big = writer.Append(std::string(5000, 'b'));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(big);
  EXPECT_NE(big.error.find("cannot write"), std::string::npos);
  RecordFileReader reader;
  EXPECT_EQ(ReadAll(path, &reader), (std::vector<std::string>{"head", "one"}));
  EXPECT_FALSE(reader.StoppedEarly());  // nothing half-written is left
  ASSERT_TRUE(writer.Append("two"));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"head", "one", "two"}));
}

}  // namespace
}  // namespace varnel::text
