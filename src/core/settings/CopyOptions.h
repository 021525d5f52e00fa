#pragma once
// The user's choices for a copy run, kept in <run dir>/options/options.ini
// (GBK): the choices as words, the value the file holds, and its load and save.
// The texts of the file ("1", "真", …) are known to this file alone; what the
// options page shows is the desktop program's affair.

#include <optional>
#include <string>

namespace varnel::settings {

// What is done with a description picture whose download yields no bytes.
enum class FallPolicy {
  Unset,            // nothing loaded yet (or the file names no policy); a run keeps the picture
  Keep,             // the picture's address stays as it was
  Delete,           // the picture is taken out of the description
  RetryThenDelete,  // downloaded once more, and taken out when that fails too
};

// What is done with the links in the descriptions at the end of a run.
enum class LinkTreatment {
  Leave,          // the links stay
  RemoveTags,     // the link tags go, the linked text stays
  ReplaceTarget,  // every link target becomes the replacement text (qcllr)
};

// The package a run writes.
enum class PackageType {
  Unset,              // nothing loaded yet
  BusinessAssistant,  // an Alibaba Business Assistant data package
  TaobaoAssistant,    // a Taobao Assistant 5.x CSV file
};

// Where a copy run reads each offer ("数据来源").
enum class OfferSource {
  Api,   // the open API's offer request (开放接口)
  Page,  // the item page and its description script (商品页面)
  Auto,  // the open API, and the item page for an offer it leaves without a subject (自动)
};

// The options as a copy run reads them, named by their INI keys.
struct CopyOptions {
  bool download = false;     // download the description pictures
  bool taobao_only = false;  // only pictures on Taobao's picture space
  FallPolicy fall = FallPolicy::Unset;
  LinkTreatment qcl = LinkTreatment::RemoveTags;
  std::string qcllr;  // replacement link target for LinkTreatment::ReplaceTarget
  PackageType type = PackageType::Unset;
  // As shown on the options page; a run takes it at its start (CopyRunInputs).
  OfferSource source = OfferSource::Api;

  bool operator==(const CopyOptions&) const = default;
};

// options.ini choice by choice: what a load found, or what a save is to store.
// An empty `fall` or `qcl` is no choice: on loading, a text the file holds
// that names none (the options page keeps what it shows); on saving, nothing
// chosen on the page.
struct StoredOptions {
  bool download = false;
  bool taobao_only = false;
  std::optional<FallPolicy> fall = FallPolicy::RetryThenDelete;
  std::optional<LinkTreatment> qcl = LinkTreatment::RemoveTags;
  std::string qcllr;
  PackageType type = PackageType::TaobaoAssistant;
  OfferSource source = OfferSource::Api;

  bool operator==(const StoredOptions&) const = default;
};

// <run dir>/options/options.ini
std::string OptionsFilePath(const std::string& runDir);

// Reads the keys one by one (download, taobao_only, fall, qcl, qcllr, type,
// source). A source other than "page" or "auto" is the open API.
// A missing file, section or key gives the defaults of StoredOptions, and only
// the exact text "真" is true. A fall or qcl text other than "", "1", "2", "3"
// gives no choice; a type other than "4" is the Taobao Assistant package.
// A file larger than kMaxSettingsFileBytes is not read (the defaults), and
// `warning` (may be null) says so.
StoredOptions LoadOptions(const std::string& optionsFile, std::string* warning = nullptr);

// Why a save stopped.
enum class SaveStop {
  None,           // everything was written
  FolderFailed,   // the options folder could not be made
  WriteFailed,    // a key could not be written
  NoFallChoice,   // no failure handling chosen
  NoReplacement,  // links to be replaced, but no replacement text
};

struct OptionsSaveResult {
  SaveStop stop = SaveStop::None;
  std::string path;   // FolderFailed: the folder; WriteFailed: the file
  std::string error;  // FolderFailed, WriteFailed: the system's reason
  // The fall and type written before the save ended or stopped.
  std::optional<FallPolicy> fall;
  std::optional<PackageType> type;
  explicit operator bool() const { return stop == SaveStop::None; }
};

// "保存配置": writes the choices key by key (download, taobao_only, fall, qcl,
// then qcllr only for replacement, type), making the options folder when it
// is missing. It stops at the first failed write or missing choice and keeps
// what was written before. No link choice is stored as replacement. The
// source is written last, and the open API only over a source the file holds,
// so that a file of a program that knows only the open API stays as it was.
// The source's word in the options file and on the command line ("api",
// "page", "auto"), and back; nothing for another word.
const char* SourceWord(OfferSource source);
std::optional<OfferSource> SourceOfWord(const std::string& word);
// The source as the 配置 page, the log and a journal's refusal name it
// (开放接口, 商品页面, 自动).
std::string SourceCaption(OfferSource source);

OptionsSaveResult SaveOptions(const std::string& optionsFile, const StoredOptions& choices);

// The message box that tells the user how a save ended.
struct OptionsMessage {
  std::string text;
  std::string title;
  bool operator==(const OptionsMessage&) const = default;
};
OptionsMessage SaveOutcomeMessage(const OptionsSaveResult& result);

// Fall and type change only when options are loaded or saved: `held` with
// the ones a load found (a fall the file names none of keeps the held one)…
CopyOptions HeldAfterLoad(CopyOptions held, const StoredOptions& loaded);
// …or with the ones a save wrote before it ended.
CopyOptions HeldAfterSave(CopyOptions held, const OptionsSaveResult& saved);

// The options as a copy run sees them now: download, taobao_only, qcl, qcllr
// and source as `shown` on the options page, fall and type as held. No link choice
// counts as replacement, the treatment that applies when neither leaving nor
// removing is chosen.
CopyOptions CurrentCopyOptions(const StoredOptions& shown, const CopyOptions& held);

}  // namespace varnel::settings
