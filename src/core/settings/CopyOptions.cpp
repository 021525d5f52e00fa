/*
 * Keeps the copy options in options.ini, in sections DL_PIC and SAVE, as short texts: "真"/"假" for
 * flags, digits for fall, qcl and type, and a word for source. LoadOptions maps those texts to
 * enums, using defaults for empty or unknown values. SaveOptions writes the values key by key and
 * stops at the first failed write or missing choice; it reports the result in OptionsSaveResult,
 * which SaveOutcomeMessage turns into a message. HeldAfterLoad and HeldAfterSave carry fall and
 * type into the held CopyOptions. CurrentCopyOptions lays the choices shown on screen over them.
 */
#include "core/settings/CopyOptions.h"

#include "core/settings/IniFile.h"
#include "core/text/AtomicFile.h"

namespace varnel::settings {
namespace {

constexpr const char* kPictureSection = "DL_PIC";
constexpr const char* kSaveSection = "SAVE";
constexpr const char* kTrue = "真";
constexpr const char* kFalse = "假";

// Only '/' counts as a separator; a path without one gives an empty folder, and SaveOptions then
// makes none.
std::string ParentDirectory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An empty fall text is the default; a text that names no policy gives none.
std::optional<FallPolicy> FallFromText(const std::string& text) {
  // Both an empty text and "3" mean RetryThenDelete; a text such as "7" gives nullopt, so the
  // loaded fall stays unset.
  if (text.empty() || text == "3") return FallPolicy::RetryThenDelete;
  if (text == "1") return FallPolicy::Keep;
  if (text == "2") return FallPolicy::Delete;
  return std::nullopt;
}

std::string FallText(FallPolicy fall) {
  switch (fall) {
    case FallPolicy::Keep:
      return "1";
    case FallPolicy::Delete:
      return "2";
    case FallPolicy::RetryThenDelete:
      return "3";
    // Unset has no text; SaveOptions stops with NoFallChoice before this could be written.
    case FallPolicy::Unset:
      break;
  }
  return {};
}

std::optional<LinkTreatment> LinksFromText(const std::string& text) {
  // Empty and "2" both mean RemoveTags; any other unlisted text gives nullopt.
  if (text.empty() || text == "2") return LinkTreatment::RemoveTags;
  if (text == "1") return LinkTreatment::Leave;
  if (text == "3") return LinkTreatment::ReplaceTarget;
  return std::nullopt;
}

PackageType TypeFromText(const std::string& text) {
  // Any text other than "4", empty included, means TaobaoAssistant, which is written back as "5".
  return text == "4" ? PackageType::BusinessAssistant : PackageType::TaobaoAssistant;
}

const char* TypeText(PackageType type) { return type == PackageType::BusinessAssistant ? "4" : "5"; }

}  // namespace

const char* SourceWord(OfferSource source) {
  switch (source) {
    case OfferSource::Page:
      return "page";
    case OfferSource::Auto:
      return "auto";
    case OfferSource::Api:
      break;
  }
  return "api";
}

std::string SourceCaption(OfferSource source) {
  switch (source) {
    case OfferSource::Page:
      return "商品页面";
    case OfferSource::Auto:
      return "自动";
    case OfferSource::Api:
      break;
  }
  return "开放接口";
}

std::optional<OfferSource> SourceOfWord(const std::string& word) {
  if (word == "api") return OfferSource::Api;
  if (word == "page") return OfferSource::Page;
  if (word == "auto") return OfferSource::Auto;
  return std::nullopt;
}

std::string OptionsFilePath(const std::string& runDir) { return runDir + "/options/options.ini"; }

StoredOptions LoadOptions(const std::string& optionsFile, std::string* warning) {
  const std::string bytes = ReadSettingsFile(optionsFile, warning);
  auto read = [&](const char* section, const char* key) { return ReadIniText(bytes, section, key); };
  StoredOptions loaded;
  // A flag is true only for the exact text kTrue; a missing key or any other text reads as false.
  loaded.download = read(kPictureSection, "download") == kTrue;
  loaded.taobao_only = read(kPictureSection, "taobao_only") == kTrue;
  loaded.fall = FallFromText(read(kPictureSection, "fall"));
  loaded.qcl = LinksFromText(read(kPictureSection, "qcl"));
  loaded.qcllr = read(kPictureSection, "qcllr");
  loaded.type = TypeFromText(read(kSaveSection, "type"));
  // A missing or unknown source word loads as Api.
  loaded.source = SourceOfWord(read(kSaveSection, "source")).value_or(OfferSource::Api);
  return loaded;
}

OptionsSaveResult SaveOptions(const std::string& optionsFile, const StoredOptions& choices) {
  OptionsSaveResult result;
  // The options folder may be missing on a first run: make it, and report a
  // failed write instead of claiming the options were saved.
  if (const std::string folder = ParentDirectory(optionsFile); !folder.empty()) {
    if (auto made = text::MakeDirectory(folder); !made) {
      result.stop = SaveStop::FolderFailed;
      result.path = folder;
      result.error = made.error;
      return result;
    }
  }
  // Records the first failed write in `result` and returns whether it succeeded, so each caller
  // below can return at once.
  auto write = [&](const char* section, const char* key, const std::string& value) {
    auto written = WriteIniValue(optionsFile, section, key, value);
    if (!written) {
      result.stop = SaveStop::WriteFailed;
      result.path = optionsFile;
      result.error = written.error;
    }
    return written.ok;
  };
  auto stop = [&](SaveStop why) {
    result.stop = why;
    return result;
  };

  // Keys written before a stop stay in the file; only the keys after it are skipped.
  if (!write(kPictureSection, "download", choices.download ? kTrue : kFalse)) return result;
  if (!write(kPictureSection, "taobao_only", choices.taobao_only ? kTrue : kFalse)) return result;

  // The fall choice is checked only after the two flags are written, so a NoFallChoice stop still
  // leaves them saved.
  if (!choices.fall || *choices.fall == FallPolicy::Unset) return stop(SaveStop::NoFallChoice);
  if (!write(kPictureSection, "fall", FallText(*choices.fall))) return result;
  result.fall = *choices.fall;

  // An unset link choice is treated as ReplaceTarget. "3" is written before the replacement is
  // checked, so an empty qcllr stops with NoReplacement after qcl is already saved.
  const LinkTreatment links = choices.qcl.value_or(LinkTreatment::ReplaceTarget);
  if (links == LinkTreatment::Leave) {
    if (!write(kPictureSection, "qcl", "1")) return result;
  } else if (links == LinkTreatment::RemoveTags) {
    if (!write(kPictureSection, "qcl", "2")) return result;
  } else {
    if (!write(kPictureSection, "qcl", "3")) return result;
    if (choices.qcllr.empty()) return stop(SaveStop::NoReplacement);
    if (!write(kPictureSection, "qcllr", choices.qcllr)) return result;
  }

  if (!write(kSaveSection, "type", TypeText(choices.type))) return result;
  // result.type is set only after the type key is written, so HeldAfterSave never takes a type
  // that failed to save.
  result.type =
      choices.type == PackageType::BusinessAssistant ? PackageType::BusinessAssistant : PackageType::TaobaoAssistant;
  // Api is written only when the file already has a source key. A file without one keeps none,
  // which loads as Api anyway; an existing word such as "page" is overwritten.
  if (choices.source != OfferSource::Api || !ReadIniValue(optionsFile, kSaveSection, "source").empty())
    if (!write(kSaveSection, "source", SourceWord(choices.source))) return result;
  return result;
}

OptionsMessage SaveOutcomeMessage(const OptionsSaveResult& result) {
  switch (result.stop) {
    case SaveStop::None:
      return {"已经保存！", "提示"};
    case SaveStop::FolderFailed:
      return {"配置没有保存：无法建立文件夹 " + result.path + "（" + result.error + "）", "提示"};
    case SaveStop::WriteFailed:
      return {"配置没有保存：无法写入 " + result.path + "（" + result.error + "）", "提示"};
    case SaveStop::NoFallChoice:
      return {"请设置图片下载失败处理方式", "信息："};
    case SaveStop::NoReplacement:
      return {"请填写待替换链接！", "信息："};
  }
  // Reached only for a value outside the enumerators, giving an empty text and title.
  return {};
}

CopyOptions HeldAfterLoad(CopyOptions held, const StoredOptions& loaded) {
  // An unreadable fall text loads as nullopt, and the held fall is kept instead.
  if (loaded.fall) held.fall = *loaded.fall;
  held.type = loaded.type;
  return held;
}

CopyOptions HeldAfterSave(CopyOptions held, const OptionsSaveResult& saved) {
  if (saved.fall) held.fall = *saved.fall;
  if (saved.type) held.type = *saved.type;
  return held;
}

// Fall and type come from the held options; every other field comes from what is shown, with an
// unset qcl treated as ReplaceTarget.
CopyOptions CurrentCopyOptions(const StoredOptions& shown, const CopyOptions& held) {
  CopyOptions now = held;
  now.download = shown.download;
  now.taobao_only = shown.taobao_only;
  now.qcl = shown.qcl.value_or(LinkTreatment::ReplaceTarget);
  now.qcllr = shown.qcllr;
  now.source = shown.source;
  return now;
}

}  // namespace varnel::settings
