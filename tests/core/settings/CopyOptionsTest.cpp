/*
 * Tests how copy options move between the GBK options file, the choices shown, the options the
 * program holds, and the options a copy run uses. LoadOptions maps stored texts to StoredOptions,
 * leaving a choice as nullopt when its text names none. HeldAfterLoad and HeldAfterSave decide
 * which fall and type the program keeps. CurrentCopyOptions merges the shown choices with those
 * held. SaveOptions writes its keys in a fixed order and stops at the first missing choice or
 * failed write, and SaveOutcomeMessage turns that stop into a message text and title. Each test
 * gets a fresh run folder from the fixture.
 */
#include "core/settings/CopyOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFolder.h"
#include "core/settings/IniFile.h"
#include "core/text/AtomicFile.h"

using namespace varnel;
using settings::CopyOptions;
using settings::FallPolicy;
using settings::LinkTreatment;
using settings::OptionsMessage;
using settings::PackageType;
using settings::SaveStop;
using settings::StoredOptions;

namespace varnel::settings {

// Readable failures: the choices by name.
void PrintTo(const StoredOptions& o, std::ostream* os) {
  *os << "{download " << o.download << ", taobao_only " << o.taobao_only << ", fall "
      << (o.fall ? std::to_string(static_cast<int>(*o.fall)) : "none") << ", qcl "
      << (o.qcl ? std::to_string(static_cast<int>(*o.qcl)) : "none") << ", qcllr \"" << o.qcllr << "\", type "
      << static_cast<int>(o.type) << "}";
}

}  // namespace varnel::settings

namespace {

// Each test gets its own TestFolder, so file names an options file that does not exist until
// WriteOptions or SaveOptions makes it.
class CopyOptionsTest : public ::testing::Test {
 protected:
  TestFolder run;
  std::string file = settings::OptionsFilePath(run.Path());

  // The tests write their texts in UTF-8 and convert them here to GBK, the encoding the options
  // file holds; the options folder is made first so the write has a folder to go into.
  void WriteOptions(const std::string& utf8) {
    std::filesystem::create_directories(run / "options");
    ASSERT_TRUE(text::WriteFileAtomically(file, text::Utf8ToGbk(utf8)));
  }
  // Gives the raw stored text of one key, which is "" for a key that was never written, as the
  // check on qcl below relies on.
  std::string Stored(const char* section, const char* key) { return settings::ReadIniValue(file, section, key); }
};

// The options a program without controls runs with: what the file says.
CopyOptions RunOptionsOf(const StoredOptions& loaded, const CopyOptions& held = {}) {
  // Fall and type reach the run only through the held copy that HeldAfterLoad makes, while the
  // other fields come straight from loaded; held starts as default CopyOptions unless a test
  // passes earlier ones.
  return settings::CurrentCopyOptions(loaded, settings::HeldAfterLoad(held, loaded));
}

}  // namespace

// With no file, every loaded choice equals a default StoredOptions, and the run options take the
// same defaults.
TEST_F(CopyOptionsTest, NoFileGivesTheDefaults) {
  const StoredOptions loaded = settings::LoadOptions(file);
  EXPECT_FALSE(loaded.download);
  EXPECT_FALSE(loaded.taobao_only);
  EXPECT_EQ(loaded.fall, FallPolicy::RetryThenDelete);
  EXPECT_EQ(loaded.qcl, LinkTreatment::RemoveTags);
  EXPECT_EQ(loaded.qcllr, "");
  EXPECT_EQ(loaded.type, PackageType::TaobaoAssistant);
  EXPECT_EQ(loaded, StoredOptions{});

  const CopyOptions options = RunOptionsOf(loaded);
  EXPECT_EQ(options.fall, FallPolicy::RetryThenDelete);
  EXPECT_EQ(options.type, PackageType::TaobaoAssistant);
  EXPECT_EQ(options.qcl, LinkTreatment::RemoveTags);
  EXPECT_FALSE(options.download);
}

TEST_F(CopyOptionsTest, LoadEdgeCases) {
  // Booleans are stored as 真 and 假, and qcl 3 and type 4 are ReplaceTarget and BusinessAssistant,
  // the same mapping the table in SavedTextsAndReloadOfEveryChoice checks.
  WriteOptions(
      "[DL_PIC]\r\ndownload=假\r\ntaobao_only=真\r\nfall=7\r\nqcl=3\r\nqcllr=http://x/\r\n[SAVE]\r\ntype=4\r\n");
  const StoredOptions loaded = settings::LoadOptions(file);
  EXPECT_FALSE(loaded.download);
  EXPECT_TRUE(loaded.taobao_only);
  // fall "7" names no policy: nothing is chosen and the held fall stays unset.
  EXPECT_EQ(loaded.fall, std::nullopt);
  // A loaded fall of nullopt leaves the held fall at Unset instead of falling back to a default
  // policy.
  CopyOptions options = RunOptionsOf(loaded);
  EXPECT_EQ(options.fall, FallPolicy::Unset);
  EXPECT_EQ(loaded.qcl, LinkTreatment::ReplaceTarget);
  EXPECT_EQ(options.qcl, LinkTreatment::ReplaceTarget);
  EXPECT_EQ(options.qcllr, "http://x/");
  EXPECT_EQ(loaded.type, PackageType::BusinessAssistant);
  EXPECT_EQ(options.type, PackageType::BusinessAssistant);

  // Only the exact text "真" is true; an unknown qcl names no link option.
  WriteOptions("[DL_PIC]\r\ndownload=true\r\nqcl=9\r\nfall=1\r\n[SAVE]\r\ntype=6\r\n");
  // "true" is not 真 and loads as false, qcl 9 loads as nullopt, and type 6 ends up as
  // TaobaoAssistant in the run options.
  const StoredOptions second = settings::LoadOptions(file);
  EXPECT_FALSE(second.download);
  EXPECT_EQ(second.qcl, std::nullopt);
  EXPECT_EQ(second.fall, FallPolicy::Keep);
  // The earlier options are passed as held, and a loaded fall of Keep replaces their Unset.
  options = RunOptionsOf(second, options);
  EXPECT_EQ(options.fall, FallPolicy::Keep);
  EXPECT_EQ(options.type, PackageType::TaobaoAssistant);
  // With no link option the run replaces the link targets.
  EXPECT_EQ(options.qcl, LinkTreatment::ReplaceTarget);

  // The held fall survives a file that names no policy.
  WriteOptions("[DL_PIC]\r\nfall=x\r\n");
  // fall=x loads as nullopt, so the Keep held from the previous step stays.
  EXPECT_EQ(RunOptionsOf(settings::LoadOptions(file), options).fall, FallPolicy::Keep);
}

// The options folder is checked to be absent first, so its creation is SaveOptions' doing; a full
// save is truthy with stop None, and HeldAfterSave from empty options takes the saved fall and
// type.
TEST_F(CopyOptionsTest, SaveCreatesTheFolderAndRoundTrips) {
  StoredOptions choices;
  choices.download = true;
  choices.taobao_only = true;
  choices.fall = FallPolicy::Delete;
  choices.qcl = LinkTreatment::ReplaceTarget;
  choices.qcllr = "http://shop.example/";
  choices.type = PackageType::BusinessAssistant;
  ASSERT_FALSE(std::filesystem::exists(run / "options"));
  const settings::OptionsSaveResult saved = settings::SaveOptions(file, choices);
  EXPECT_TRUE(saved);
  EXPECT_EQ(saved.stop, SaveStop::None);
  EXPECT_EQ(settings::SaveOutcomeMessage(saved), (OptionsMessage{"已经保存！", "提示"}));
  const CopyOptions options = settings::HeldAfterSave({}, saved);
  EXPECT_EQ(options.fall, FallPolicy::Delete);
  EXPECT_EQ(options.type, PackageType::BusinessAssistant);

  const StoredOptions loaded = settings::LoadOptions(file);
  EXPECT_TRUE(loaded.download);
  EXPECT_TRUE(loaded.taobao_only);
  EXPECT_EQ(loaded.fall, FallPolicy::Delete);
  EXPECT_EQ(loaded.qcl, LinkTreatment::ReplaceTarget);
  EXPECT_EQ(loaded.qcllr, "http://shop.example/");
  EXPECT_EQ(loaded.type, PackageType::BusinessAssistant);
  EXPECT_EQ(loaded, choices);
  // The saved boolean is the stored word 真, not "true" or "1".
  EXPECT_EQ(Stored("DL_PIC", "download"), "真");
}

// A default StoredOptions writes no source key at all; each named source is written as its word
// and loads back the same, so the final Api case writes "api" over the stored "auto".
TEST_F(CopyOptionsTest, TheSourceIsStoredOnlyOnceItIsNotTheOpenApi) {
  StoredOptions choices;
  ASSERT_TRUE(settings::SaveOptions(file, choices));
  std::string before;
  ASSERT_TRUE(text::ReadWholeFile(file, before));
  EXPECT_EQ(before.find("source"), std::string::npos);  // a file of the open API stays as it was

  for (const auto& [source, word] :
       {std::pair{settings::OfferSource::Page, "page"}, std::pair{settings::OfferSource::Auto, "auto"},
        std::pair{settings::OfferSource::Api, "api"}}) {
    choices.source = source;
    ASSERT_TRUE(settings::SaveOptions(file, choices));
    EXPECT_EQ(Stored("SAVE", "source"), word);  // back to the open API over a stored source
    EXPECT_EQ(settings::LoadOptions(file).source, source);
  }
  ASSERT_TRUE(settings::WriteIniValue(file, "SAVE", "source", "browser"));
  // A source word the loader does not know loads as Api.
  EXPECT_EQ(settings::LoadOptions(file).source, settings::OfferSource::Api);
}

TEST_F(CopyOptionsTest, SavedTextsAndReloadOfEveryChoice) {
  const struct {
    FallPolicy fall;
    LinkTreatment qcl;
    PackageType type;
    const char *fallText, *qclText, *typeText;
  } cases[] = {
      {FallPolicy::Keep, LinkTreatment::Leave, PackageType::TaobaoAssistant, "1", "1", "5"},
      {FallPolicy::Delete, LinkTreatment::RemoveTags, PackageType::BusinessAssistant, "2", "2", "4"},
      {FallPolicy::RetryThenDelete, LinkTreatment::ReplaceTarget, PackageType::TaobaoAssistant, "3", "3", "5"},
  };
  // The file is removed before each case, so a key left by an earlier case cannot pass a check;
  // fall stores Keep, Delete and RetryThenDelete as 1, 2 and 3, qcl stores Leave, RemoveTags and
  // ReplaceTarget as 1, 2 and 3, and type stores BusinessAssistant as 4 and TaobaoAssistant as 5.
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    StoredOptions choices;
    choices.fall = c.fall;
    choices.qcl = c.qcl;
    choices.qcllr = "http://r/";
    choices.type = c.type;
    ASSERT_TRUE(settings::SaveOptions(file, choices)) << c.fallText;
    EXPECT_EQ(Stored("DL_PIC", "download"), "假");
    EXPECT_EQ(Stored("DL_PIC", "fall"), c.fallText);
    EXPECT_EQ(Stored("DL_PIC", "qcl"), c.qclText);
    EXPECT_EQ(Stored("SAVE", "type"), c.typeText);
    // The replacement text is stored only with the replacement.
    if (c.qcl != LinkTreatment::ReplaceTarget) choices.qcllr.clear();
    EXPECT_EQ(settings::LoadOptions(file), choices) << c.fallText;
  }
}

TEST_F(CopyOptionsTest, PartialSavesStopWhereTheyStop) {
  // The stored qcllr old, fall 1 and type 4 make visible which keys a stopped save left unwritten.
  WriteOptions("[DL_PIC]\r\nqcllr=old\r\nfall=1\r\n[SAVE]\r\ntype=4\r\n");
  CopyOptions options;

  // No failure handling chosen: only the two picture boxes are saved.
  StoredOptions noFall;
  noFall.download = true;
  noFall.fall = std::nullopt;
  noFall.qcl = LinkTreatment::RemoveTags;
  // download and taobao_only are written before the missing fall stops the save, so fall keeps its
  // stored 1 and qcl, which comes later, is still unwritten.
  const settings::OptionsSaveResult first = settings::SaveOptions(file, noFall);
  EXPECT_FALSE(first);
  EXPECT_EQ(first.stop, SaveStop::NoFallChoice);
  EXPECT_EQ(settings::SaveOutcomeMessage(first), (OptionsMessage{"请设置图片下载失败处理方式", "信息："}));
  options = settings::HeldAfterSave(options, first);
  EXPECT_EQ(Stored("DL_PIC", "download"), "真");
  EXPECT_EQ(Stored("DL_PIC", "taobao_only"), "假");
  EXPECT_EQ(Stored("DL_PIC", "fall"), "1");
  EXPECT_EQ(Stored("DL_PIC", "qcl"), "");

  // Replacement chosen without a text: fall and qcl "3" saved, qcllr and type not.
  StoredOptions noText;
  noText.fall = FallPolicy::RetryThenDelete;
  noText.qcl = LinkTreatment::ReplaceTarget;
  noText.type = PackageType::TaobaoAssistant;
  // The save writes fall 3 and qcl 3, then stops for the missing text, so qcllr stays old and type
  // is not written; the held fall becomes the saved RetryThenDelete while the held type becomes
  // Unset.
  const settings::OptionsSaveResult second = settings::SaveOptions(file, noText);
  EXPECT_FALSE(second);
  EXPECT_EQ(second.stop, SaveStop::NoReplacement);
  EXPECT_EQ(settings::SaveOutcomeMessage(second), (OptionsMessage{"请填写待替换链接！", "信息："}));
  options = settings::HeldAfterSave(options, second);
  EXPECT_EQ(options.fall, FallPolicy::RetryThenDelete);
  EXPECT_EQ(options.type, PackageType::Unset);
  EXPECT_EQ(Stored("DL_PIC", "fall"), "3");
  EXPECT_EQ(Stored("DL_PIC", "qcl"), "3");
  EXPECT_EQ(Stored("DL_PIC", "qcllr"), "old");
  for (const auto* result : {&first, &second}) EXPECT_NE(settings::SaveOutcomeMessage(*result).text, "已经保存！");

  // No link option chosen is saved as replacement and needs its text too.
  StoredOptions noLink;
  // A qcl of nullopt is stored as 3 and so stops at the missing replacement text too.
  noLink.qcl = std::nullopt;
  noLink.type = PackageType::TaobaoAssistant;
  EXPECT_EQ(settings::SaveOptions(file, noLink).stop, SaveStop::NoReplacement);
  EXPECT_EQ(Stored("DL_PIC", "qcl"), "3");

  // The next start shows the type stored before.
  const StoredOptions next = settings::LoadOptions(file);
  // Because no save got as far as type, the 4 from the first write still loads as
  // BusinessAssistant, and qcllr still loads as old.
  EXPECT_EQ(next.type, PackageType::BusinessAssistant);
  EXPECT_EQ(RunOptionsOf(next).type, PackageType::BusinessAssistant);
  EXPECT_EQ(next.qcllr, "old");
}

TEST_F(CopyOptionsTest, AFailedWriteIsReportedNotCalledSaved) {
  StoredOptions choices;
  choices.fall = FallPolicy::Keep;
  choices.qcl = LinkTreatment::RemoveTags;

  // The run directory is a file, so the options folder cannot be made.
  ASSERT_TRUE(text::WriteFileAtomically(run / "notafolder", "x"));
  // The run folder is a plain file here, so making the options folder under it must fail.
  const std::string badFile = settings::OptionsFilePath(run / "notafolder");
  const settings::OptionsSaveResult noFolder = settings::SaveOptions(badFile, choices);
  EXPECT_FALSE(noFolder);
  EXPECT_EQ(noFolder.stop, SaveStop::FolderFailed);
  // The result names the folder it could not make, and the message text begins with that path.
  EXPECT_EQ(noFolder.path, run / "notafolder/options");
  EXPECT_FALSE(noFolder.error.empty());
  const OptionsMessage message = settings::SaveOutcomeMessage(noFolder);
  EXPECT_EQ(message.text.rfind("配置没有保存：无法建立文件夹 " + noFolder.path, 0), 0u) << message.text;
  EXPECT_EQ(message.title, "提示");
  // Nothing was saved, so the held fall stays Unset.
  EXPECT_EQ(settings::HeldAfterSave({}, noFolder).fall, FallPolicy::Unset);

  // The options file is a folder, so the first key cannot be written.
  std::filesystem::create_directories(file);
  // The options path is now a folder, so the first key write fails, and the result's fall and type
  // of nullopt show that nothing was saved.
  const settings::OptionsSaveResult noFile = settings::SaveOptions(file, choices);
  EXPECT_EQ(noFile.stop, SaveStop::WriteFailed);
  EXPECT_EQ(noFile.path, file);
  EXPECT_EQ(settings::SaveOutcomeMessage(noFile).text.rfind("配置没有保存：无法写入 " + file, 0), 0u);
  EXPECT_EQ(noFile.fall, std::nullopt);
  EXPECT_EQ(noFile.type, std::nullopt);
}

// held comes from the file's defaults before the shown choices change, so the run takes download
// and qcl from the shown choices but fall and type from what was held.
TEST_F(CopyOptionsTest, CopyRunSeesLiveControlsButSavedFallAndType) {
  StoredOptions shown = settings::LoadOptions(file);
  const CopyOptions held = settings::HeldAfterLoad({}, shown);
  shown.download = true;
  shown.qcl = LinkTreatment::Leave;
  shown.fall = FallPolicy::Keep;
  shown.type = PackageType::BusinessAssistant;
  const CopyOptions now = settings::CurrentCopyOptions(shown, held);
  EXPECT_TRUE(now.download);
  EXPECT_EQ(now.qcl, LinkTreatment::Leave);
  EXPECT_EQ(now.fall, FallPolicy::RetryThenDelete);  // unsaved change of the drop-down has no effect
  EXPECT_EQ(now.type, PackageType::TaobaoAssistant);
}
