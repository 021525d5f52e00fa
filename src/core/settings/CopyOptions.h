#pragma once
// The user's choices for a copy run, kept in <run dir>/options/options.ini
// (GBK), and the operations that move them between that file and the
// controls of the options page.

#include <string>

#include "ports/MessageSink.h"

namespace varnel::settings {

// The six options, named by their INI keys.
struct CopyOptions {
  bool download = false;     // [DL_PIC] download: download the description pictures
  bool taobao_only = false;  // [DL_PIC] taobao_only: only pictures on Taobao's picture space
  int fall = 0;              // [DL_PIC] fall: 1 keep, 2 delete, 3 retry then delete (0 before loading)
  int qcl = 2;               // [DL_PIC] qcl: links 1 leave, 2 remove tags, 3 replace target
  std::string qcllr;         // [DL_PIC] qcllr: replacement link target for qcl 3
  int type = 0;              // [SAVE] type: 4 Business Assistant package, 5 Taobao Assistant 5.x
};

// The controls of the options page that the options follow.
enum class OptionControl {
  Download,          // check box "下载描述图片"
  TaobaoOnly,        // check box "只下载淘宝空间图片"
  FallList,          // drop-down "保持不变" / "删除图片" / "重新下载 仍失败删除"
  KeepLinks,         // radio "不处理描述中的超链接" (qcl 1)
  RemoveLinks,       // radio "自动去除描述中超链接" (qcl 2)
  ReplaceLinks,      // radio "将描述中超链接替换为：" (qcl 3)
  ReplacementText,   // edit box beside ReplaceLinks (qcllr)
  AssistantPackage,  // radio "生成阿里巴巴商机助理数据包" (type 4)
  TaobaoPackage,     // radio "生成淘宝助理5.X数据" (type 5)
};

// The drop-down items of FallList, in order (index 0 is fall 1).
inline constexpr const char* kFallItems[3] = {"保持不变", "删除图片", "重新下载 仍失败删除"};

// The options page as the core sees it. Setting a radio button checked
// unchecks the others of its group, as radio buttons do.
class OptionsPage {
 public:
  virtual ~OptionsPage() = default;
  virtual bool IsChecked(OptionControl control) const = 0;
  virtual void SetChecked(OptionControl control, bool checked) = 0;
  virtual void SetEnabled(OptionControl control, bool enabled) = 0;
  // Selected index of FallList (0..2), -1 when none.
  virtual int FallSelection() const = 0;
  virtual void SetFallSelection(int index) = 0;
  // Text of FallList (the selected item's text, empty when none).
  virtual std::string FallText() const = 0;
  virtual std::string ReplacementText() const = 0;
  virtual void SetReplacementText(const std::string& text) = 0;
};

// <run dir>/options/options.ini
std::string OptionsFilePath(const std::string& runDir);

// Reads every option from the file into the page and into `options` (fall and
// type). A missing file gives the defaults; nothing is shown.
void LoadOptions(const std::string& optionsFile, OptionsPage& page, CopyOptions& options);

// "保存配置": writes the page's state key by key, creating the options folder
// when missing. Returns true when everything was saved ("已经保存！" shown);
// false when it stopped at a check or at a failed write (a message says why).
bool SaveOptions(const std::string& optionsFile, const OptionsPage& page, CopyOptions& options,
                 ports::MessageSink& messages);

// The options as a copy run sees them now: download, taobao_only, qcl and
// qcllr from the page's controls, fall and type as last loaded or saved.
CopyOptions CurrentCopyOptions(const OptionsPage& page, const CopyOptions& stored);

}  // namespace varnel::settings
