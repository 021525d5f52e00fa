// Pictures fetched at once and streamed to their files: the files are what
// a download and a whole-file write give, every transfer ends within its
// limits, and a fault or a stop leaves no file behind.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "NetTestSupport.h"
#include "TestFolder.h"
#include "core/net/HttpReadFile.h"
#include "core/net/PictureBatch.h"
#include "core/text/AtomicFile.h"

namespace varnel::net {

// Statuses by name in failure messages.
static void PrintTo(FetchStatus status, std::ostream* out) { *out << FetchStatusName(status); }

namespace {

using testing::SimTest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Pictures : public SimTest {
 protected:
  static PictureJob Job(const std::string& address, const std::string& folder, const std::string& name,
                        bool nameIsStem = true, bool keepEmpty = false) {
    return PictureJob{address, folder, name, nameIsStem, keepEmpty};
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Contents(const std::string& path) {
    std::string bytes;
    return text::ReadWholeFile(path, bytes) ? bytes : "<unreadable>";
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
  }
  // Requests of the simulator's log whose line begins with `prefix`.
  static size_t Requests(const std::string& prefix) {
    const auto log = s_sim->RequestLog();
    return std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
};

// The file a picture gets is the one the one-at-a-time way gives: the
// download's bytes, written whole, named by the type of those bytes.
TEST_F(Pictures, FilesMatchADownloadWrittenWhole) {
  const std::vector<std::string> names = {"a.jpg", "b.gif", "gif87x.gif", "c.png",   "d.bmp",  "e.tif",
                                          "f.ico", "g.iff", "h.ani",      "i_.webp", "j.html", "k.tga"};
  TestFolder streamed, whole;
  std::vector<PictureJob> jobs;
  for (const std::string& name : names) jobs.push_back(Job(Url("/img/" + name), streamed.Path(), "p-" + name));
  jobs.push_back(Job(Url("/img/gallery.jpg"), streamed.Path(), "0123abcd.tbi", false));
  // Names already taken, by a file and by a link that points nowhere, are
  // replaced as the whole-file writer replaces them.
  for (const TestFolder* folder : {&streamed, &whole}) {
    ASSERT_TRUE(text::WriteFileAtomically(*folder / "p-a.jpg", "old picture"));
    ASSERT_EQ(::symlink("gone.png", (*folder / "p-c.png").c_str()), 0);
  }

  PictureBatch batch(4);
  const std::vector<PictureResult> results = batch.Fetch(jobs, PictureLimits{});
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].address);
    const text::Bytes data = HttpReadFile(jobs[i].address);
    ASSERT_FALSE(data.empty());
    const std::string extension = text::SniffImageType(data);
    const std::string name = jobs[i].nameIsStem ? jobs[i].name + "." + extension : jobs[i].name;
    ASSERT_TRUE(text::WriteFileAtomically(whole / name, data, 0644, text::Durability::Replaceable));

    const PictureResult& result = results[i];
    EXPECT_EQ(result.status, FetchStatus::Done);
    EXPECT_TRUE(result.HasBody());
    EXPECT_FALSE(result.writeFailed) << result.error;
    EXPECT_EQ(result.bytes, data.size());
    EXPECT_EQ(result.extension, extension);
    EXPECT_EQ(result.path, streamed / name);
    EXPECT_EQ(Contents(streamed / name), data);
    EXPECT_EQ(ModeOf(streamed / name), ModeOf(whole / name));
  }
  EXPECT_EQ(Names(streamed.Path()), Names(whole.Path()));
  for (const std::string& name : Names(whole.Path())) {
    SCOPED_TRACE(name);
    struct stat a {}, b {};
    ASSERT_EQ(::lstat((streamed / name).c_str(), &a), 0);
    ASSERT_EQ(::lstat((whole / name).c_str(), &b), 0);
    EXPECT_EQ(S_ISLNK(a.st_mode), S_ISLNK(b.st_mode));
    EXPECT_EQ(Contents(streamed / name), Contents(whole / name));
  }
}

// Whatever ends a download without a picture, no file is left, unless the
// job keeps an empty one; an address that is not a web address is not read.
TEST_F(Pictures, DownloadsWithoutAPictureLeaveNoFile) {
  TestFolder folder, secret;
  std::ofstream(secret / "secret.jpg") << "\xFF\xD8 secret";
  struct Case {
    std::string address;
    FetchStatus status;
  };
  const std::vector<Case> cases = {
      {Url("/img/missing.jpg"), FetchStatus::Failed},
      {Url("/fault/status?code=500"), FetchStatus::Failed},
      {Url("/fault/loop"), FetchStatus::Failed},
      {Url("/fault/cut?len=5000"), FetchStatus::Failed},
      {Url("/img/empty.jpg"), FetchStatus::Done},
      {"file://" + (secret / "secret.jpg"), FetchStatus::Refused},
      {"ftp://127.0.0.1/x.jpg", FetchStatus::Refused},
      {secret / "secret.jpg", FetchStatus::Refused},
      {"", FetchStatus::Refused},
  };
  std::vector<PictureJob> jobs;
  for (size_t i = 0; i < cases.size(); ++i) {
    jobs.push_back(Job(cases[i].address, folder.Path(), "lost" + std::to_string(i)));
    jobs.push_back(Job(cases[i].address, folder.Path(), "kept" + std::to_string(i) + ".tbi", false, true));
  }
  PictureBatch batch(3);
  const std::vector<PictureResult> results = batch.Fetch(jobs, PictureLimits{});
  std::vector<std::string> kept;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].address);
    const PictureResult& lost = results[2 * i];
    EXPECT_EQ(lost.status, cases[i].status);
    EXPECT_FALSE(lost.HasBody());
    EXPECT_FALSE(lost.Saved());
    EXPECT_FALSE(lost.writeFailed);
    const PictureResult& empty = results[2 * i + 1];
    EXPECT_EQ(empty.status, cases[i].status);
    EXPECT_EQ(empty.path, folder / jobs[2 * i + 1].name);
    EXPECT_EQ(Contents(empty.path), "");
    kept.push_back(jobs[2 * i + 1].name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Names(folder.Path()), kept);
}

// Redirects are followed as a single download follows them: to web
// addresses only, and the picture is the final answer's.
TEST_F(Pictures, RedirectsAreFollowedToWebAddressesOnly) {
  TestFolder folder, secret;
  std::ofstream(secret / "secret.jpg") << "\xFF\xD8 secret";
  testing::RawServer toPicture("HTTP/1.1 302 Found\r\nLocation: " + Url("/img/moved.png") +
                               "\r\nContent-Length: 9\r\nConnection: close\r\n\r\nredirect!");
  testing::RawServer toFile("HTTP/1.1 302 Found\r\nLocation: file://" + (secret / "secret.jpg") +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  PictureBatch batch(2);
  const auto results = batch.Fetch(
      {Job(toPicture.Url("/a.jpg"), folder.Path(), "moved"), Job(toFile.Url("/b.jpg"), folder.Path(), "file")},
      PictureLimits{});
  EXPECT_EQ(results[0].status, FetchStatus::Done);
  EXPECT_EQ(Contents(folder / "moved.png"), HttpReadFile(Url("/img/moved.png")));
  EXPECT_EQ(results[1].status, FetchStatus::Failed);
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"moved.png"});
}

// One address named by several jobs is downloaded once; each destination
// gets its file.
TEST_F(Pictures, AnAddressNamedTwiceIsFetchedOnce) {
  TestFolder item, gallery;
  const std::string address = Url("/img/twice.gif");
  const std::vector<PictureJob> jobs = {
      Job(address, item.Path(), "md5name"),
      Job(Url("/img/once.png"), item.Path(), "other"),
      Job(address, item.Path(), "md5name"),
      Job(address, gallery.Path(), "main.tbi", false),
  };
  PictureBatch batch(4);
  const auto results = batch.Fetch(jobs, PictureLimits{});
  EXPECT_EQ(Requests("/img/twice.gif"), 1u);
  const text::Bytes data = HttpReadFile(address);
  for (size_t i : {0, 2}) {
    EXPECT_EQ(results[i].status, FetchStatus::Done);
    EXPECT_EQ(results[i].path, item / "md5name.gif");
  }
  EXPECT_EQ(results[3].path, gallery / "main.tbi");
  EXPECT_EQ(Contents(item / "md5name.gif"), data);
  EXPECT_EQ(Contents(gallery / "main.tbi"), data);
  EXPECT_EQ(Names(item.Path()), (std::vector<std::string>{"md5name.gif", "other.png"}));
}

// A file that cannot be written is told apart from a download that gave
// nothing: the picture came, its file failed, and the reason is given.
TEST_F(Pictures, UnwritableFilesAreReportedApartFromEmptyDownloads) {
  TestFolder folder;
  const std::string missing = folder / "no-such-folder";
  PictureBatch batch(4);
  const auto results = batch.Fetch(
      {
          Job(Url("/img/a.jpg"), missing, "x"),
          Job(Url("/img/b.jpg"), folder.Path(), std::string(300, 'n')),
          Job(Url("/img/missing.jpg"), missing, "y"),
          Job(Url("/img/c.jpg"), missing, "z.tbi", false, true),
          Job(Url("/img/missing.png"), missing, "w.tbi", false, true),
      },
      PictureLimits{});
  for (size_t i : {0, 1, 3}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].status, FetchStatus::Done);
    EXPECT_TRUE(results[i].HasBody());
    EXPECT_TRUE(results[i].writeFailed);
    EXPECT_FALSE(results[i].Saved());
  }
  EXPECT_NE(results[0].error.find("No such file or directory"), std::string::npos) << results[0].error;
  EXPECT_NE(results[1].error.find("File name too long"), std::string::npos) << results[1].error;
  EXPECT_EQ(results[2].status, FetchStatus::Failed);
  EXPECT_FALSE(results[2].writeFailed);
  // The empty file a failed gallery picture keeps could not be written either.
  EXPECT_EQ(results[4].status, FetchStatus::Failed);
  EXPECT_TRUE(results[4].writeFailed);
  EXPECT_TRUE(Names(folder.Path()).empty());
}

// Pictures that each come late are fetched at once, but never more of them
// at the same moment than the batch has connections: market-sim sees exactly
// that many requests waiting side by side.
TEST_F(Pictures, PicturesAreFetchedAtOnceWithinTheConnectionLimit) {
  constexpr int kPictures = 12;
  constexpr int kConnections = 4;
  constexpr int kDelayMs = 400;
  TestFolder folder;
  std::vector<PictureJob> jobs;
  for (int i = 0; i < kPictures; ++i)
    jobs.push_back(Job(Url("/fault/picture/late/p" + std::to_string(i) + ".jpg?ms=" + std::to_string(kDelayMs)),
                       folder.Path(), "p" + std::to_string(i)));
  PictureBatch batch(kConnections);
  for (int round = 0; round < 2; ++round) {  // the second batch on the kept connections
    SCOPED_TRACE(round);
    s_sim->ClearRequestLog();
    const auto results = batch.Fetch(jobs, PictureLimits{});
    for (const PictureResult& result : results) EXPECT_EQ(result.status, FetchStatus::Done);
    EXPECT_EQ(s_sim->PeakRequestsAtOnce(), kConnections);
    EXPECT_EQ(Requests("/fault/picture/late/"), static_cast<size_t>(kPictures));
    EXPECT_EQ(Names(folder.Path()).size(), static_cast<size_t>(kPictures));
  }
}

// Misbehaving picture servers: each ends as the limits say, without
// holding the picture in memory, and leaves no file.
TEST_F(Pictures, FaultyServersEndWithinTheLimits) {
  struct Case {
    const char* name;
    const char* path;
    FetchStatus status;
    int timeLimit;
    std::uint64_t maxBytes;
  };
  const Case cases[] = {
      {"endless drip", "/fault/picture/drip", FetchStatus::TimedOut, 2, kDefaultMaxPictureBytes},
      // Whole after 6 s: only the limit of the whole transfer, 2 s, can end
      // it, however steadily the bytes come.
      {"drip that would end", "/fault/drip?len=6&ms=1000", FetchStatus::TimedOut, 2, kDefaultMaxPictureBytes},
      // 3 GiB announced: refused at its head (sent at 10 KiB/s, the body
      // would reach no cap before the limit of 60 s).
      {"announced above the cap", "/fault/picture/huge", FetchStatus::TooLarge, 60, kDefaultMaxPictureBytes},
      {"endless body", "/fault/picture/endless", FetchStatus::TooLarge, 60, kDefaultMaxPictureBytes},
      {"cap above the announced length", "/fault/picture/huge", FetchStatus::TimedOut, 2, 1ull << 40},
      {"picture announced above the cap", "/img/a.jpg", FetchStatus::TooLarge, 60, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    PictureBatch batch(2);
    // Two transfers of the same fault side by side.
    const std::string path = std::string(c.path) + (std::string(c.path).find('?') == std::string::npos ? "?" : "&");
    const auto results =
        batch.Fetch({Job(Url(path + "copy=1"), folder.Path(), "x"), Job(Url(path + "copy=2"), folder.Path(), "y")},
                    PictureLimits{c.timeLimit, c.maxBytes});
    for (const PictureResult& result : results) {
      EXPECT_EQ(result.status, c.status);
      EXPECT_FALSE(result.Saved());
      EXPECT_FALSE(result.writeFailed);
    }
    EXPECT_TRUE(Names(folder.Path()).empty());
  }
}

// A body exactly as large as the cap is a picture; one byte more is not,
// whether or not its length was announced.
TEST_F(Pictures, TheCapIsTheLargestPictureTaken) {
  TestFolder folder;
  const std::uint64_t size = HttpReadFile(Url("/img/a.jpg")).size();
  testing::RawServer unannounced("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + HttpReadFile(Url("/img/a.jpg")));
  PictureBatch batch(2);
  for (const std::string& address : {Url("/img/a.jpg"), unannounced.Url("/a.jpg")}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(batch.Fetch({Job(address, folder.Path(), "fits")}, PictureLimits{60, size})[0].status, FetchStatus::Done);
    EXPECT_EQ(batch.Fetch({Job(address, folder.Path(), "over")}, PictureLimits{60, size - 1})[0].status,
              FetchStatus::TooLarge);
  }
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"fits.jpg"});
}

// Reading a picture without end does not make the process grow with it.
TEST_F(Pictures, AnEndlessPictureIsNotHeldInMemory) {
  auto peakKb = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1L;
  };
  // Writing 5 to clear_refs starts the peak afresh (Linux).
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = peakKb();
  if (before < 0) GTEST_SKIP() << "no peak memory figure on this system";
  TestFolder folder;
  PictureBatch batch(1);
  const auto results = batch.Fetch({Job(Url("/fault/picture/endless"), folder.Path(), "x")}, PictureLimits{60, 0});
  EXPECT_EQ(results[0].status, FetchStatus::TooLarge);
  // The cap is 32 MiB: holding the body would add that much.
  EXPECT_LT(peakKb() - before, 16 * 1024);
}

// A stop ends running transfers at once, even in the middle of a drip, and
// every job not yet finished is reported cancelled, without files.
TEST_F(Pictures, AStopEndsTheBatchAtOnce) {
  TestFolder folder;
  PictureBatch batch(2);
  const Clock::time_point start = Clock::now();
  auto cancelled = [&start] { return Clock::now() - start > milliseconds(500); };
  const auto results = batch.Fetch(
      {
          Job(Url("/img/first.jpg"), folder.Path(), "first"),
          Job(Url("/fault/picture/drip"), folder.Path(), "drip"),
          Job(Url("/fault/picture/drip?ms=10"), folder.Path(), "fast", false, true),
          Job(Url("/img/waiting.jpg"), folder.Path(), "waiting", false, true),
      },
      PictureLimits{60, 0}, cancelled);
  // The drips would run for their limit of 60 s; a batch that noticed the
  // stop only when a transfer ended would take that long. Nothing but the
  // clock tells the two apart, so one bound stays, far from both.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(results[0].status, FetchStatus::Done);
  for (size_t i : {1, 2, 3}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].status, FetchStatus::Cancelled);
    EXPECT_FALSE(results[i].Saved());
  }
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"first.jpg"});

  // A batch asked to stop before it begins reads nothing.
  s_sim->ClearRequestLog();
  const auto none =
      batch.Fetch({Job(Url("/img/never.jpg"), folder.Path(), "never")}, PictureLimits{}, [] { return true; });
  EXPECT_EQ(none[0].status, FetchStatus::Cancelled);
  EXPECT_EQ(Requests("/img/never.jpg"), 0u);

  // The batch serves the next list as before.
  EXPECT_EQ(batch.Fetch({Job(Url("/img/after.jpg"), folder.Path(), "after")}, PictureLimits{})[0].status,
            FetchStatus::Done);
}

// Batches of different workers run side by side without sharing anything,
// each body arriving in many pieces.
TEST_F(Pictures, WorkersFetchSideBySide) {
  TestFolder folder;
  std::vector<std::vector<PictureJob>> jobs(3);
  std::vector<std::vector<PictureResult>> results(jobs.size());
  for (size_t w = 0; w < jobs.size(); ++w) {
    for (int i = 0; i < 6; ++i) {
      const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
      jobs[w].push_back(Job(Url("/fault/picture/late/" + name + ".png?ms=20&kb=300"), folder.Path(), name));
    }
  }
  std::vector<std::thread> workers;
  for (size_t w = 0; w < jobs.size(); ++w) {
    workers.emplace_back([&, w] {
      PictureBatch batch(3);
      results[w] = batch.Fetch(jobs[w], PictureLimits{});
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (size_t w = 0; w < jobs.size(); ++w) {
    for (size_t i = 0; i < jobs[w].size(); ++i) {
      SCOPED_TRACE(jobs[w][i].address);
      EXPECT_EQ(results[w][i].status, FetchStatus::Done);
      EXPECT_EQ(results[w][i].bytes, 300u * 1024u);
      EXPECT_EQ(Contents(results[w][i].path), HttpReadFile(jobs[w][i].address));
    }
  }
  EXPECT_EQ(Names(folder.Path()).size(), 18u);
}

}  // namespace
}  // namespace varnel::net
