#include "settings/CopyOptions.h"

#include "settings/IniFile.h"
#include "text/AtomicFile.h"

namespace varnel::settings {
namespace {

constexpr const char* kPictureSection = "DL_PIC";
constexpr const char* kSaveSection = "SAVE";
constexpr const char* kTrue = "真";
constexpr const char* kFalse = "假";

std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string OptionsFilePath(const std::string& runDir) { return runDir + "/options/options.ini"; }

void LoadOptions(const std::string& optionsFile, OptionsPage& page, CopyOptions& options) {
  auto read = [&](const char* section, const char* key) { return ReadIniValue(optionsFile, section, key); };

  page.SetChecked(OptionControl::Download, read(kPictureSection, "download") == kTrue);

  page.SetChecked(OptionControl::TaobaoOnly, read(kPictureSection, "taobao_only") == kTrue);
  page.SetEnabled(OptionControl::TaobaoOnly, page.IsChecked(OptionControl::Download));

  const std::string fall = read(kPictureSection, "fall");
  if (fall.empty() || fall == "3") {
    page.SetFallSelection(2);
    options.fall = 3;
  } else if (fall == "1") {
    page.SetFallSelection(0);
    options.fall = 1;
  } else if (fall == "2") {
    page.SetFallSelection(1);
    options.fall = 2;
  }  // any other text leaves the selection and the value as they were

  const std::string qcl = read(kPictureSection, "qcl");
  if (qcl.empty() || qcl == "2") {
    page.SetChecked(OptionControl::RemoveLinks, true);
  } else if (qcl == "1") {
    page.SetChecked(OptionControl::KeepLinks, true);
  } else if (qcl == "3") {
    page.SetChecked(OptionControl::ReplaceLinks, true);
  }

  page.SetReplacementText(read(kPictureSection, "qcllr"));

  if (read(kSaveSection, "type") == "4") {
    page.SetChecked(OptionControl::AssistantPackage, true);
    options.type = 4;
  } else {
    page.SetChecked(OptionControl::TaobaoPackage, true);
    options.type = 5;
  }
  options = CurrentCopyOptions(page, options);
}

bool SaveOptions(const std::string& optionsFile, const OptionsPage& page, CopyOptions& options,
                 ports::MessageSink& messages) {
  // The options folder may be missing on a first run: make it, and report a
  // failed write instead of claiming the options were saved.
  if (const std::string folder = ParentDirectory(optionsFile); !folder.empty()) {
    if (auto made = text::MakeDirectory(folder); !made) {
      messages.ShowMessage("配置没有保存：无法建立文件夹 " + folder + "（" + made.error + "）", "提示");
      return false;
    }
  }
  auto write = [&](const char* section, const char* key, const std::string& value) {
    auto written = WriteIniValue(optionsFile, section, key, value);
    if (!written) messages.ShowMessage("配置没有保存：无法写入 " + optionsFile + "（" + written.error + "）", "提示");
    return written.ok;
  };

  if (!write(kPictureSection, "download", page.IsChecked(OptionControl::Download) ? kTrue : kFalse)) return false;
  if (!write(kPictureSection, "taobao_only", page.IsChecked(OptionControl::TaobaoOnly) ? kTrue : kFalse)) {
    return false;
  }

  const std::string fallText = page.FallText();
  if (fallText.empty()) {
    messages.ShowMessage("请设置图片下载失败处理方式", "信息：");
    return false;
  }
  int fall = 0;
  for (int i = 0; i < 3; ++i) {
    if (fallText == kFallItems[i]) fall = i + 1;
  }
  if (fall != 0) {
    if (!write(kPictureSection, "fall", std::to_string(fall))) return false;
    options.fall = fall;
  }

  if (page.IsChecked(OptionControl::KeepLinks)) {
    if (!write(kPictureSection, "qcl", "1")) return false;
  } else if (page.IsChecked(OptionControl::RemoveLinks)) {
    if (!write(kPictureSection, "qcl", "2")) return false;
  } else {
    if (!write(kPictureSection, "qcl", "3")) return false;
    const std::string replacement = page.ReplacementText();
    if (replacement.empty()) {
      messages.ShowMessage("请填写待替换链接！", "信息：");
      return false;
    }
    if (!write(kPictureSection, "qcllr", replacement)) return false;
  }

  const int type = page.IsChecked(OptionControl::AssistantPackage) ? 4 : 5;
  if (!write(kSaveSection, "type", std::to_string(type))) return false;
  options.type = type;

  messages.ShowMessage("已经保存！", "提示");
  return true;
}

CopyOptions CurrentCopyOptions(const OptionsPage& page, const CopyOptions& stored) {
  CopyOptions now = stored;
  now.download = page.IsChecked(OptionControl::Download);
  now.taobao_only = page.IsChecked(OptionControl::TaobaoOnly);
  // With no link radio checked the links are treated as in replacement mode,
  // as the link treatment's "otherwise" branch does.
  now.qcl = page.IsChecked(OptionControl::KeepLinks) ? 1 : page.IsChecked(OptionControl::RemoveLinks) ? 2 : 3;
  now.qcllr = page.ReplacementText();
  return now;
}

}  // namespace varnel::settings
