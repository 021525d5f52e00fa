#include "RecordingPorts.h"
#include "settings/CopyOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "TestFolder.h"
#include "settings/IniFile.h"
#include "text/AtomicFile.h"

using namespace varnel;
using settings::CopyOptions;
using settings::OptionControl;

namespace {

// The options page as a plain record; radio buttons uncheck their group.
class FakeOptionsPage : public settings::OptionsPage {
 public:
  std::map<OptionControl, bool> checked;
  std::map<OptionControl, bool> enabled;
  int fallSelection = -1;  // the window layout selects nothing
  std::string replacement;

  bool IsChecked(OptionControl c) const override { return checked.count(c) && checked.at(c); }
  void SetChecked(OptionControl c, bool on) override {
    if (on) {
      for (const auto& group : kGroups) {
        if (std::find(group.begin(), group.end(), c) != group.end()) {
          for (auto other : group) checked[other] = false;
        }
      }
    }
    checked[c] = on;
  }
  void SetEnabled(OptionControl c, bool on) override { enabled[c] = on; }
  bool IsEnabled(OptionControl c) const { return !enabled.count(c) || enabled.at(c); }
  int FallSelection() const override { return fallSelection; }
  void SetFallSelection(int index) override { fallSelection = index; }
  std::string FallText() const override {
    return fallSelection >= 0 && fallSelection < 3 ? settings::kFallItems[fallSelection] : "";
  }
  std::string ReplacementText() const override { return replacement; }
  void SetReplacementText(const std::string& text) override { replacement = text; }

 private:
  inline static const std::vector<std::vector<OptionControl>> kGroups = {
      {OptionControl::KeepLinks, OptionControl::RemoveLinks, OptionControl::ReplaceLinks},
      {OptionControl::AssistantPackage, OptionControl::TaobaoPackage}};
};

using fakes::RecordingMessages;

class CopyOptionsTest : public ::testing::Test {
 protected:
  TestFolder run;
  std::string file = settings::OptionsFilePath(run.Path());

  void WriteOptions(const std::string& utf8) {
    std::filesystem::create_directories(run / "options");
    ASSERT_TRUE(text::WriteFileAtomically(file, text::Utf8ToGbk(utf8)));
  }
  std::string Stored(const char* section, const char* key) { return settings::ReadIniValue(file, section, key); }
};

}  // namespace

TEST_F(CopyOptionsTest, NoFileGivesTheDefaults) {
  FakeOptionsPage page;
  CopyOptions options;
  settings::LoadOptions(file, page, options);
  EXPECT_FALSE(page.IsChecked(OptionControl::Download));
  EXPECT_FALSE(page.IsChecked(OptionControl::TaobaoOnly));
  EXPECT_FALSE(page.IsEnabled(OptionControl::TaobaoOnly));
  EXPECT_EQ(page.FallText(), "重新下载 仍失败删除");
  EXPECT_TRUE(page.IsChecked(OptionControl::RemoveLinks));
  EXPECT_EQ(page.replacement, "");
  EXPECT_TRUE(page.IsChecked(OptionControl::TaobaoPackage));
  EXPECT_EQ(options.fall, 3);
  EXPECT_EQ(options.type, 5);
  EXPECT_EQ(options.qcl, 2);
  EXPECT_FALSE(options.download);
}

TEST_F(CopyOptionsTest, LoadEdgeCases) {
  WriteOptions(
      "[DL_PIC]\r\ndownload=假\r\ntaobao_only=真\r\nfall=7\r\nqcl=3\r\nqcllr=http://x/\r\n[SAVE]\r\ntype=4\r\n");
  FakeOptionsPage page;
  CopyOptions options;
  settings::LoadOptions(file, page, options);
  // The second box is checked but disabled.
  EXPECT_TRUE(page.IsChecked(OptionControl::TaobaoOnly));
  EXPECT_FALSE(page.IsEnabled(OptionControl::TaobaoOnly));
  // fall "7": the layout's selection stays and fall stays 0.
  EXPECT_EQ(page.fallSelection, -1);
  EXPECT_EQ(options.fall, 0);
  EXPECT_TRUE(page.IsChecked(OptionControl::ReplaceLinks));
  EXPECT_EQ(options.qcl, 3);
  EXPECT_EQ(options.qcllr, "http://x/");
  EXPECT_TRUE(page.IsChecked(OptionControl::AssistantPackage));
  EXPECT_EQ(options.type, 4);

  // Only the exact text "真" is true; an unknown qcl checks no link option.
  WriteOptions("[DL_PIC]\r\ndownload=true\r\nqcl=9\r\nfall=1\r\n[SAVE]\r\ntype=6\r\n");
  FakeOptionsPage second;
  settings::LoadOptions(file, second, options);
  EXPECT_FALSE(second.IsChecked(OptionControl::Download));
  EXPECT_FALSE(second.IsChecked(OptionControl::KeepLinks) || second.IsChecked(OptionControl::RemoveLinks) ||
               second.IsChecked(OptionControl::ReplaceLinks));
  EXPECT_EQ(second.FallText(), "保持不变");
  EXPECT_EQ(options.fall, 1);
  EXPECT_EQ(options.type, 5);
}

TEST_F(CopyOptionsTest, SaveCreatesTheFolderAndRoundTrips) {
  FakeOptionsPage page;
  page.SetChecked(OptionControl::Download, true);
  page.SetChecked(OptionControl::TaobaoOnly, true);
  page.SetFallSelection(1);
  page.SetChecked(OptionControl::ReplaceLinks, true);
  page.replacement = "http://shop.example/";
  page.SetChecked(OptionControl::AssistantPackage, true);
  CopyOptions options;
  RecordingMessages messages;
  ASSERT_FALSE(std::filesystem::exists(run / "options"));
  EXPECT_TRUE(settings::SaveOptions(file, page, options, messages));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], std::make_pair(std::string("已经保存！"), std::string("提示")));
  EXPECT_EQ(options.fall, 2);
  EXPECT_EQ(options.type, 4);

  FakeOptionsPage loaded;
  CopyOptions reloaded;
  settings::LoadOptions(file, loaded, reloaded);
  EXPECT_TRUE(loaded.IsChecked(OptionControl::Download));
  EXPECT_TRUE(loaded.IsChecked(OptionControl::TaobaoOnly));
  EXPECT_TRUE(loaded.IsEnabled(OptionControl::TaobaoOnly));
  EXPECT_EQ(loaded.FallText(), "删除图片");
  EXPECT_TRUE(loaded.IsChecked(OptionControl::ReplaceLinks));
  EXPECT_EQ(loaded.replacement, "http://shop.example/");
  EXPECT_TRUE(loaded.IsChecked(OptionControl::AssistantPackage));
  EXPECT_EQ(Stored("DL_PIC", "download"), "真");
}

TEST_F(CopyOptionsTest, PartialSavesStopWhereTheyStop) {
  WriteOptions("[DL_PIC]\r\nqcllr=old\r\nfall=1\r\n[SAVE]\r\ntype=4\r\n");
  RecordingMessages messages;
  CopyOptions options;

  // No failure handling chosen: only the two picture boxes are saved.
  FakeOptionsPage noFall;
  noFall.SetChecked(OptionControl::Download, true);
  noFall.SetChecked(OptionControl::RemoveLinks, true);
  EXPECT_FALSE(settings::SaveOptions(file, noFall, options, messages));
  EXPECT_EQ(messages.shown.back(), std::make_pair(std::string("请设置图片下载失败处理方式"), std::string("信息：")));
  EXPECT_EQ(Stored("DL_PIC", "download"), "真");
  EXPECT_EQ(Stored("DL_PIC", "taobao_only"), "假");
  EXPECT_EQ(Stored("DL_PIC", "fall"), "1");
  EXPECT_EQ(Stored("DL_PIC", "qcl"), "");

  // Replacement chosen without a text: fall and qcl "3" saved, qcllr and type not.
  FakeOptionsPage noText;
  noText.SetFallSelection(2);
  noText.SetChecked(OptionControl::ReplaceLinks, true);
  noText.SetChecked(OptionControl::TaobaoPackage, true);
  EXPECT_FALSE(settings::SaveOptions(file, noText, options, messages));
  EXPECT_EQ(messages.shown.back(), std::make_pair(std::string("请填写待替换链接！"), std::string("信息：")));
  EXPECT_EQ(options.fall, 3);
  EXPECT_EQ(options.type, 0);
  EXPECT_EQ(Stored("DL_PIC", "fall"), "3");
  EXPECT_EQ(Stored("DL_PIC", "qcl"), "3");
  EXPECT_EQ(Stored("DL_PIC", "qcllr"), "old");
  for (const auto& shown : messages.shown) EXPECT_NE(shown.first, "已经保存！");

  // The next start shows the type stored before.
  FakeOptionsPage next;
  CopyOptions nextOptions;
  settings::LoadOptions(file, next, nextOptions);
  EXPECT_TRUE(next.IsChecked(OptionControl::AssistantPackage));
  EXPECT_EQ(nextOptions.type, 4);
  EXPECT_EQ(next.replacement, "old");
}

TEST_F(CopyOptionsTest, AFailedWriteIsReportedNotCalledSaved) {
  // The run directory is a file, so the options folder cannot be made.
  ASSERT_TRUE(text::WriteFileAtomically(run / "notafolder", "x"));
  const std::string badFile = settings::OptionsFilePath(run / "notafolder");
  FakeOptionsPage page;
  page.SetFallSelection(0);
  page.SetChecked(OptionControl::RemoveLinks, true);
  CopyOptions options;
  RecordingMessages messages;
  EXPECT_FALSE(settings::SaveOptions(badFile, page, options, messages));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].first.rfind("配置没有保存：", 0), 0u) << messages.shown[0].first;
  EXPECT_EQ(messages.shown[0].second, "提示");
  EXPECT_EQ(options.fall, 0);
}

TEST_F(CopyOptionsTest, CopyRunSeesLiveControlsButSavedFallAndType) {
  FakeOptionsPage page;
  CopyOptions stored;
  settings::LoadOptions(file, page, stored);
  page.SetChecked(OptionControl::Download, true);
  page.SetChecked(OptionControl::KeepLinks, true);
  page.SetFallSelection(0);
  page.SetChecked(OptionControl::AssistantPackage, true);
  const CopyOptions now = settings::CurrentCopyOptions(page, stored);
  EXPECT_TRUE(now.download);
  EXPECT_EQ(now.qcl, 1);
  EXPECT_EQ(now.fall, 3);  // unsaved change of the drop-down has no effect
  EXPECT_EQ(now.type, 5);
}
