#pragma once
// The 配置 page as the settings module sees it, and the load and save of the
// copy options through it.

#include "settings/CopyOptions.h"

class QWidget;

namespace varnel::gui {

class OptionsPage;

class OptionsBinding : public settings::OptionsPage {
 public:
  explicit OptionsBinding(gui::OptionsPage& page) : m_page(page) {}
  bool IsChecked(settings::OptionControl control) const override;
  void SetChecked(settings::OptionControl control, bool checked) override;
  void SetEnabled(settings::OptionControl control, bool enabled) override;
  int FallSelection() const override;
  void SetFallSelection(int index) override;
  std::string FallText() const override;
  std::string ReplacementText() const override;
  void SetReplacementText(const std::string& text) override;

 private:
  QWidget* Control(settings::OptionControl control) const;
  gui::OptionsPage& m_page;
};

}  // namespace varnel::gui
