#pragma once
// The 配置 page bound to the copy options: what a load found shown in its
// controls, and the controls read back as choices. The rules of the controls
// are the desktop program's alone: the page's button groups keep one link
// option and one package checked, "只下载淘宝空间图片" is enabled only while
// "下载描述图片" is checked, and the failure-handling list holds its three
// policies in the order known here.

#include "core/settings/CopyOptions.h"

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace varnel::gui {

class OptionsPage;

class OptionsBinding {
 public:
  explicit OptionsBinding(OptionsPage& page) : m_page(page) {}

  // Sets the controls from a load; a choice the file does not name leaves its
  // control as it stands.
  void Show(const settings::StoredOptions& loaded);
  // The controls now. No failure handling selected and no link option
  // checked read as no choice.
  settings::StoredOptions Shown() const;
  // Calls `react` after every change of the page's controls (the user's or
  // a Show), for as long as both the page and `receiver` live.
  void WhenChanged(QObject* receiver, std::function<void()> react);

  // The choices that differ between `saved` and `shown`, one line each as the
  // page names them: "生成选项：生成阿里巴巴商机助理数据包（已保存：生成淘宝助理5.X数据）".
  // The choices a run uses, in one line as the page names them.
  static std::string Summary(const settings::StoredOptions& shown);
  static std::vector<std::string> Differences(const settings::StoredOptions& saved,
                                              const settings::StoredOptions& shown);

 private:
  OptionsPage& m_page;
};

}  // namespace varnel::gui
