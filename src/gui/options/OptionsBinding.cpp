#include "options/OptionsBinding.h"

#include "options/OptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace varnel::gui {

namespace {

using settings::FallPolicy;
using settings::LinkTreatment;
using settings::OfferSource;
using settings::PackageType;

// The items of the source list, in their order.
constexpr OfferSource kSourceItems[] = {OfferSource::Api, OfferSource::Page, OfferSource::Auto};

// The items of the failure-handling list, in their order.
constexpr FallPolicy kFallItems[] = {FallPolicy::Keep, FallPolicy::Delete, FallPolicy::RetryThenDelete};

int FallIndex(FallPolicy fall) {
  for (int i = 0; i < 3; ++i)
    if (kFallItems[i] == fall) return i;
  return -1;
}

}  // namespace

void OptionsBinding::Show(const settings::StoredOptions& loaded) {
  m_page.DownloadBox()->setChecked(loaded.download);
  m_page.TaobaoOnlyBox()->setChecked(loaded.taobao_only);
  m_page.TaobaoOnlyBox()->setEnabled(m_page.DownloadBox()->isChecked());
  if (loaded.fall) {
    if (const int index = FallIndex(*loaded.fall); index >= 0) m_page.FallList()->setCurrentIndex(index);
  }
  if (loaded.qcl) {
    switch (*loaded.qcl) {
      case LinkTreatment::Leave:
        m_page.KeepLinksButton()->setChecked(true);
        break;
      case LinkTreatment::RemoveTags:
        m_page.RemoveLinksButton()->setChecked(true);
        break;
      case LinkTreatment::ReplaceTarget:
        m_page.ReplaceLinksButton()->setChecked(true);
        break;
    }
  }
  m_page.ReplacementBox()->setText(QString::fromStdString(loaded.qcllr));
  if (loaded.type == PackageType::BusinessAssistant)
    m_page.BusinessPackageButton()->setChecked(true);
  else
    m_page.TaobaoPackageButton()->setChecked(true);
  for (int i = 0; i < 3; ++i)
    if (kSourceItems[i] == loaded.source) m_page.SourceList()->setCurrentIndex(i);
}

settings::StoredOptions OptionsBinding::Shown() const {
  settings::StoredOptions shown;
  shown.download = m_page.DownloadBox()->isChecked();
  shown.taobao_only = m_page.TaobaoOnlyBox()->isChecked();
  const int fall = m_page.FallList()->currentIndex();
  shown.fall = fall >= 0 && fall < 3 ? std::optional(kFallItems[fall]) : std::nullopt;
  if (m_page.KeepLinksButton()->isChecked())
    shown.qcl = LinkTreatment::Leave;
  else if (m_page.RemoveLinksButton()->isChecked())
    shown.qcl = LinkTreatment::RemoveTags;
  else if (m_page.ReplaceLinksButton()->isChecked())
    shown.qcl = LinkTreatment::ReplaceTarget;
  else
    shown.qcl = std::nullopt;
  shown.qcllr = m_page.ReplacementBox()->text().toStdString();
  shown.type =
      m_page.BusinessPackageButton()->isChecked() ? PackageType::BusinessAssistant : PackageType::TaobaoAssistant;
  const int source = m_page.SourceList()->currentIndex();
  shown.source = source >= 0 && source < 3 ? kSourceItems[source] : OfferSource::Api;
  return shown;
}

}  // namespace varnel::gui
