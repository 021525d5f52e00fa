/*
 * Lets the settings module work on the 配置 page by naming controls through OptionControl. Each
 * value maps to one widget of the page. Check and enable requests reach that widget, with check
 * state read only from button widgets. The fall list and the replacement box also have their own
 * direct text and index accessors.
 */
#include "OptionsBinding.h"

#include "OptionsPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace varnel::gui {

using settings::OptionControl;

// Each enum value has a case. The trailing null only covers a value outside them, and every caller
// here checks for it.
QWidget* OptionsBinding::Control(OptionControl control) const {
  switch (control) {
    case OptionControl::Download:
      return m_page.DownloadBox();
    case OptionControl::TaobaoOnly:
      return m_page.TaobaoOnlyBox();
    case OptionControl::FallList:
      return m_page.FallList();
    case OptionControl::KeepLinks:
      return m_page.KeepLinksButton();
    case OptionControl::RemoveLinks:
      return m_page.RemoveLinksButton();
    case OptionControl::ReplaceLinks:
      return m_page.ReplaceLinksButton();
    case OptionControl::ReplacementText:
      return m_page.ReplacementBox();
    case OptionControl::AssistantPackage:
      return m_page.BusinessPackageButton();
    case OptionControl::TaobaoPackage:
      return m_page.TaobaoPackageButton();
  }
  return nullptr;
}

// A control that is not a button, such as the fall list or the replacement box, or a null control,
// reads as unchecked.
bool OptionsBinding::IsChecked(OptionControl control) const {
  auto* button = qobject_cast<QAbstractButton*>(Control(control));
  return button && button->isChecked();
}

// A request on a non-button control is ignored.
void OptionsBinding::SetChecked(OptionControl control, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Control(control));
  if (!button) return;
  // "None checked" must be possible for a radio group, which an exclusive
  // group refuses; lift the exclusivity for the moment of the change.
  QButtonGroup* group = button->group();
  if (!checked && group) group->setExclusive(false);
  button->setChecked(checked);
  // Exclusivity is restored right after the change, so later user clicks behave as a normal radio
  // group again.
  if (!checked && group) group->setExclusive(true);
}

void OptionsBinding::SetEnabled(OptionControl control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

// Qt gives -1 here when the list has no current item.
int OptionsBinding::FallSelection() const { return m_page.FallList()->currentIndex(); }
void OptionsBinding::SetFallSelection(int index) { m_page.FallList()->setCurrentIndex(index); }
std::string OptionsBinding::FallText() const { return m_page.FallList()->currentText().toStdString(); }
std::string OptionsBinding::ReplacementText() const { return m_page.ReplacementBox()->text().toStdString(); }
void OptionsBinding::SetReplacementText(const std::string& text) {
  m_page.ReplacementBox()->setText(QString::fromStdString(text));
}

}  // namespace varnel::gui
