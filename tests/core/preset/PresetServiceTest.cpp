// The credential pool fetched from market-sim's preset service.
#include <gtest/gtest.h>

#include <ostream>

#include "SimSuite.h"
#include "TestFolder.h"
#include "core/preset/CredentialPool.h"
#include "core/text/AtomicFile.h"
#include "market-sim/MarketSim.h"

using namespace varnel;

namespace varnel::preset {
void PrintTo(const ApiCredential& credential, std::ostream* out);  // key only, see CredentialPoolTest
}

namespace {

// The sample data set's credentials (tools/market-sim/data/market.ini), in order.
const preset::ApiCredential kDataSet[] = {
    {"7654321", "a1b2c3d4e5"}, {"2468013", "QwErTy1234"}, {"1357924", "zx9cv8bn7m"}};

marketsim::SimOptions Options(int shift, const std::string& presetFile = {}) {
  marketsim::SimOptions options;
  options.dataDir = VARNEL_SIM_DATA_DIR;
  options.shift = shift;
  options.presetFile = presetFile;
  return options;
}

// A market-sim of its own for each case, started on the options it needs.
class PresetService : public support::FreshSim {
 protected:
  bool StartsSimAtSetUp() const override { return false; }
};

}  // namespace

TEST_F(PresetService, RebuildsTheDataSetForTwoShifts) {
  for (int shift : {3, 5}) {
    ASSERT_NO_FATAL_FAILURE(StartSim(Options(shift)));
    const auto pool = preset::LoadCredentialPool(sim->BaseUrl(), shift);
    ASSERT_EQ(pool.Size(), 3u) << "shift " << shift;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pool.At(i + 1), kDataSet[i]) << "shift " << shift;
    EXPECT_EQ(sim->RequestLog(), std::vector<std::string>{"/logo.xml"});
  }
  // A client whose shift differs from the service's gets other values.
  ASSERT_NO_FATAL_FAILURE(StartSim(Options(3)));
  const auto wrong = preset::LoadCredentialPool(sim->BaseUrl(), 5);
  ASSERT_EQ(wrong.Size(), 3u);
  EXPECT_NE(wrong.At(1), kDataSet[0]);
}

TEST_F(PresetService, FailuresGiveAnEmptyPool) {
  const TestFolder dir;
  const std::string& folder = dir.Path();
  const std::pair<const char*, const char*> cases[] = {
      {"empty.xml", ""},
      {"text.xml", "this is not XML"},
      {"emptyfirst.xml", "<?xml version=\"1.0\"?><logo></logo>"},
  };
  for (const auto& [name, body] : cases) {
    const std::string path = folder + "/" + name;
    ASSERT_TRUE(text::WriteFileAtomically(path, body));
    ASSERT_NO_FATAL_FAILURE(StartSim(Options(3, path)));
    EXPECT_TRUE(preset::LoadCredentialPool(sim->BaseUrl(), 3).Empty()) << name;
  }
  // A preset file with three children, two of them identical.
  const std::string three = folder + "/three.xml";
  ASSERT_TRUE(text::WriteFileAtomically(three,
                                        "<logo><k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/>"
                                        "<k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/><k/></logo>"));
  ASSERT_NO_FATAL_FAILURE(StartSim(Options(3, three)));
  const auto pool = preset::LoadCredentialPool(sim->BaseUrl(), 3);
  ASSERT_EQ(pool.Size(), 3u);
  EXPECT_EQ(pool.At(1), pool.At(2));
  EXPECT_EQ(pool.At(1), (preset::ApiCredential{"ABCDEFG", "0123456789"}));
  EXPECT_EQ(pool.At(3), (preset::ApiCredential{}));
  // Nobody listening.
  const std::string gone = sim->BaseUrl();
  sim.reset();
  EXPECT_TRUE(preset::LoadCredentialPool(gone, 3).Empty());
}

// A preset document far beyond the cap is not even read whole: the fetch stops
// one byte past it, and the pool stays empty with the cap named.
TEST_F(PresetService, LargeDocumentIsRefusedAfterItsFirstMebibyte) {
  const TestFolder dir;
  const std::string& folder = dir.Path();
  const std::string path = folder + "/big.xml";
  std::string xml = "<logo>";
  const std::string entry = "<k appkey=\"FGxABCDE\" appsecret=\"7890123456\"/>";
  while (xml.size() < 8 * preset::kMaxPresetBytes) xml += entry;
  ASSERT_TRUE(text::WriteFileAtomically(path, xml + "</logo>"));
  ASSERT_NO_FATAL_FAILURE(StartSim(Options(3, path)));

  EXPECT_EQ(preset::FetchPresetDocument(sim->BaseUrl() + "/logo.xml").size(), preset::kMaxPresetBytes + 1);
  std::string problem;
  EXPECT_TRUE(preset::LoadCredentialPool(sim->BaseUrl(), 3, &problem).Empty());
  EXPECT_NE(problem.find("1 MiB"), std::string::npos) << problem;
}
