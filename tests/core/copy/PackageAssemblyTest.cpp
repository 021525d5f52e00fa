// The package written from a journal row by row: the same bytes as the whole
// package text treated and written at once, whole or not at all.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "TestFolder.h"
#include "core/copy/PackageAssembly.h"
#include "core/copy/PackageFile.h"
#include "core/copy/RunJournal.h"
#include "core/text/AtomicFile.h"
#include "core/text/AtomicStream.h"

namespace varnel::copy {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string so that package bytes can be compared exactly.
std::string Bytes(const std::string& path) {
  std::string bytes;
  text::ReadWholeFile(path, bytes);
  return bytes;
}

// Every field but subject, description and ID is fixed, so rows differ only where the row sets put
// links, quotes and wide text; the feature text already carries the doubled quotes that cleaning
// leaves.
OfferRecord Record(const std::string& subject, const std::string& description, const std::string& id) {
  OfferRecord r;
  r.subject = subject;
  r.retailPrice = "9.9";
  r.amount = "100";
  r.description = description;
  r.mainImagesText = "0123456789abcdef0123456789abcdef:1:0:|;";
  r.skuPropsText = ";";
  r.offerId = id;
  r.productUnitWeight = "0.5";
  r.featureText = "{\"\"1\"\":\"\"红\"\"}";
  r.skuText = "[]";
  r.skuPicsText = "{}";
  r.priceRangesText = "1,,10.5;";
  r.skuTradeFlag = "1";
  return r;
}

// Descriptions as cleaning leaves them (quotes doubled, full-width commas).
const std::vector<std::vector<std::pair<std::string, std::string>>> kRowSets = {
    {},
    {{"A", "D"}},
    {
        {"连衣裙，2015", "<p><A href=\"\"http://shop/1\"\">one</a> <abbr>x</abbr></p>"},
        {"emoji 😀 € ไทย", "<p>no link here</a><img src=\"\"file:///C:\\pics\\连衣裙\\0123.jpg\"\"></p>"},
        {"\"quoted\" subject", "<a target=\"\"_b\"\" href=\"\"x\"\">two</A><a\r\nhref=\"\"y\"\">three</a>"},
        {"big", std::string(300000, 'z') + "<a href=\"\"http://big\"\">big</a>" + std::string(1000, 'q')},
    },
    // Closing tags alone and no "href" anywhere: the links are left be.
    {{"x", "<p>a</a>b</p>"}, {"y", "<abbr>c</abbr>"}},
};

using settings::LinkTreatment;
using settings::PackageType;
constexpr PackageType kTaobao = PackageType::TaobaoAssistant;
constexpr PackageType kAssistant = PackageType::BusinessAssistant;

// One link setting: the treatment and, for ReplaceTarget, its replacement text qcllr.
struct LinkOptions {
  LinkTreatment qcl;
  std::string qcllr;
};
// The replacement holds "$1", a backslash escape and quotes, so special characters in it are
// compared too.
const std::vector<LinkOptions> kLinkOptions = {{LinkTreatment::Leave, ""},
                                               {LinkTreatment::RemoveTags, ""},
                                               {LinkTreatment::ReplaceTarget, "http://mine/$1\\n\"x\""}};

class AssemblyTest : public ::testing::Test {
 protected:
  // Each test has its own TestFolder; the journal path is derived from the package path by
  // JournalPath.
  std::string Package() const { return dir / "pkg.csv"; }
  std::string Journal() const { return JournalPath(Package()); }
  // Starts a journal whose head records the package type and the output base dir/pkg, appends each
  // row under a four-field key whose last field is the row's index, then closes; any failed step
  // stops the test.
  void WriteJournal(PackageType type, const std::vector<std::string>& rows) {
    RunJournal journal;
    settings::CopyOptions options;
    options.type = type;
    ASSERT_TRUE(journal.Start(Journal(), MakeJournalHead(options, dir / "pkg")));
    for (size_t i = 0; i < rows.size(); ++i)
      ASSERT_TRUE(journal.Append({"n", "1", "http://a", std::to_string(i)}, rows[i]));
    ASSERT_TRUE(journal.Close());
  }
  // Only the link fields are set, and the same options go to both TreatLinks and Prepare, so the
  // two sides treat links alike.
  static settings::CopyOptions Links(const LinkOptions& l) {
    settings::CopyOptions o;
    o.qcl = l.qcl;
    o.qcllr = l.qcllr;
    return o;
  }

  TestFolder dir;
};

// Every package type, row set and link option is tried, 2 × 4 × 3 cases, including the empty set
// that gives a header-only package.
TEST_F(AssemblyTest, SameBytesAsTheWholeTextTreatedAndWrittenAtOnce) {
  for (PackageType type : {kAssistant, kTaobao}) {
    for (size_t set = 0; set < kRowSets.size(); ++set) {
      std::vector<std::string> rows;
      std::string all;
      for (size_t i = 0; i < kRowSets[set].size(); ++i) {
        rows.push_back(
            BuildPackageRow(Record(kRowSets[set][i].first, kRowSets[set][i].second, std::to_string(i)), type));
        // The expected text is all rows joined in order, treated as one.
        all += rows.back();
      }
      WriteJournal(type, rows);
      for (const LinkOptions& links : kLinkOptions) {
        SCOPED_TRACE("type " + std::to_string(static_cast<int>(type)) + ", set " + std::to_string(set) + ", qcl " +
                     std::to_string(static_cast<int>(links.qcl)));
        // Counts the calls TreatLinks makes to its log callback; Prepare must report that it
        // treats links exactly when that count is 2.
        int logged = 0;
        const std::string treated = TreatLinks(all, Links(links), [&](const std::string&) { ++logged; });
        PackageAssembly assembly;
        ASSERT_TRUE(assembly.Prepare(Journal(), Links(links)));
        EXPECT_EQ(assembly.Type(), type);
        EXPECT_EQ(assembly.Rows(), static_cast<int>(rows.size()));
        EXPECT_EQ(assembly.TreatsLinks(), logged == 2);
        ASSERT_TRUE(assembly.Write(Package()));
        EXPECT_EQ(Bytes(Package()), PackageFileBytes(type, treated));
        // A write that succeeds leaves no temporary file beside the package.
        EXPECT_TRUE(text::TemporaryFilesOf(Package()).empty());
      }
    }
  }
}

// A tag left open at the end of one row: treating the whole text removed
// everything up to the next row's first ">" (the first row's last fields and
// its line end); row by row, each row keeps to itself.
TEST_F(AssemblyTest, ARowsOpenTagNoLongerReachesIntoTheNextRow) {
  // The first description ends in an open "<a", which RemoveTags would extend up to the next ">".
  const std::vector<std::string> rows = {BuildPackageRow(Record("first", "text<a", "111"), kTaobao),
                                         BuildPackageRow(Record("second", "<a href=\"\"x\"\">s</a>", "222"), kTaobao)};
  WriteJournal(kTaobao, rows);
  settings::CopyOptions options = Links({LinkTreatment::RemoveTags, ""});
  const std::string whole = TreatLinks(rows[0] + rows[1], options, [](const std::string&) {});
  // Treated as one text, the open tag swallows the first row's ID.
  EXPECT_EQ(whole.find("111"), std::string::npos);  // the first row's ID went

  PackageAssembly assembly;
  ASSERT_TRUE(assembly.Prepare(Journal(), options));
  ASSERT_TRUE(assembly.Write(Package()));
  // Treated row by row, the package equals each row treated on its own and then joined.
  EXPECT_EQ(Bytes(Package()), PackageFileBytes(kTaobao, TreatLinks(rows[0], options, [](const std::string&) {}) +
                                                            TreatLinks(rows[1], options, [](const std::string&) {})));
  EXPECT_NE(Bytes(Package()).find(",111,"), std::string::npos);
}

TEST_F(AssemblyTest, ATornJournalGivesItsWholeRows) {
  const std::vector<std::string> rows = {BuildPackageRow(Record("a", "1", "1"), kTaobao),
                                         BuildPackageRow(Record("b", "2", "2"), kTaobao),
                                         BuildPackageRow(Record("c", "3", "3"), kTaobao)};
  WriteJournal(kTaobao, rows);
  // Cutting 7 bytes tears the last entry, so Prepare keeps only the two whole rows, and the
  // package holds just those.
  fs::resize_file(Journal(), fs::file_size(Journal()) - 7);
  PackageAssembly assembly;
  ASSERT_TRUE(assembly.Prepare(Journal(), Links({LinkTreatment::Leave, ""})));
  EXPECT_EQ(assembly.Rows(), 2);
  ASSERT_TRUE(assembly.Write(Package()));
  EXPECT_EQ(Bytes(Package()), PackageFileBytes(kTaobao, rows[0] + rows[1]));
}

// A run killed while it writes the package (here by the signal of a file-size
// limit) leaves the old package whole and a temporary beside it, which the
// next run of that output removes before it writes the package again.
TEST_F(AssemblyTest, KilledWhileWritingLeavesTheOldPackage) {
  // The fast style forks the child directly, so the lambda runs with the assembly already prepared
  // in the parent.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::vector<std::string> rows;
  for (int i = 0; i < 20; ++i)
    rows.push_back(BuildPackageRow(Record("宝贝" + std::to_string(i), std::string(20000, 'd'), "9"), kTaobao));
  WriteJournal(kTaobao, rows);
  ASSERT_TRUE(text::WriteFileAtomically(Package(), "the package of an earlier run"));
  PackageAssembly assembly;
  ASSERT_TRUE(assembly.Prepare(Journal(), Links({LinkTreatment::RemoveTags, ""})));
  auto killedWhileWriting = [&] {
    // A zero core limit keeps the signal's kill from writing a core file.
    rlimit noCore{};
    setrlimit(RLIMIT_CORE, &noCore);
    // Twenty rows of 20000-byte descriptions pass a soft file-size limit of 100000 bytes, so the
    // write is killed partway by SIGXFSZ; _exit(0) is reached only if it finishes, which fails the
    // expectation.
    rlimit small{};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &small);
    assembly.Write(Package());
    _exit(0);
  };
  EXPECT_EXIT(killedWhileWriting(), ::testing::KilledBySignal(SIGXFSZ), "");
  // The kill left the earlier package whole and exactly one run temporary beside it.
  EXPECT_EQ(Bytes(Package()), "the package of an earlier run");
  ASSERT_EQ(RunTemporaryFiles(Package(), dir / "pkg").size(), 1u);

  // After the temporaries are removed, the same prepared assembly writes the full package again
  // and leaves none behind.
  EXPECT_TRUE(RemoveRunTemporaryFiles(Package(), dir / "pkg"));
  ASSERT_TRUE(assembly.Write(Package()));
  std::string all;
  for (const std::string& row : rows) all += row;
  EXPECT_EQ(Bytes(Package()), PackageFileBytes(kTaobao, all));
  EXPECT_TRUE(RunTemporaryFiles(Package(), dir / "pkg").empty());
}

TEST_F(AssemblyTest, FailuresSayWhy) {
  PackageAssembly assembly;
  std::string error;
  // No journal exists yet, so Prepare fails and its error names the journal path.
  EXPECT_FALSE(assembly.Prepare(Journal(), Links({LinkTreatment::Leave, ""}), &error));
  EXPECT_NE(error.find(Journal()), std::string::npos);

  WriteJournal(kTaobao, {BuildPackageRow(Record("a", "1", "1"), kTaobao)});
  ASSERT_TRUE(assembly.Prepare(Journal(), Links({LinkTreatment::Leave, ""})));
  // A package path in a missing folder fails, and the error names that path.
  const text::WriteResult written = assembly.Write(dir / "missing/pkg.csv");
  EXPECT_FALSE(written);
  EXPECT_NE(written.error.find("missing/pkg.csv"), std::string::npos);
  EXPECT_TRUE(fs::exists(Journal()));  // nothing finished is lost
}

}  // namespace
}  // namespace varnel::copy
