/*
 * Translates between settings::StoredOptions and the OptionsPage controls. Show writes a loaded
 * set into the controls, Shown reads them back, and Summary and Differences render sets in the
 * page's Chinese captions. The two constant arrays map list indexes to enum values and must keep
 * the item order that OptionsPage gives its combo boxes. Summary and Differences take their
 * captions from the same helper functions, so both describe a value in the same words.
 */
#include "gui/options/OptionsBinding.h"

#include "gui/options/OptionsPage.h"

#include <QCheckBox>
#include <QObject>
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

// Returns the index of `fall` in the failure list. It returns -1 for Unset or any unlisted value,
// and Show then leaves the list alone.
int FallIndex(FallPolicy fall) {
  for (int i = 0; i < 3; ++i)
    if (kFallItems[i] == fall) return i;
  return -1;
}

std::string YesNo(bool value) { return value ? "是" : "否"; }

// No choice and Unset both read as 未选择.
std::string FallCaption(const std::optional<FallPolicy>& fall) {
  if (!fall) return "未选择";
  switch (*fall) {
    case FallPolicy::Keep:
      return "保持不变";
    case FallPolicy::Delete:
      return "删除图片";
    case FallPolicy::RetryThenDelete:
      return "重新下载 仍失败删除";
    case FallPolicy::Unset:
      break;
  }
  return "未选择";
}

std::string LinkCaption(const std::optional<LinkTreatment>& qcl) {
  if (!qcl) return "未选择";
  switch (*qcl) {
    case LinkTreatment::Leave:
      return "不处理描述中的超链接";
    case LinkTreatment::RemoveTags:
      return "自动去除描述中超链接";
    case LinkTreatment::ReplaceTarget:
      return "将描述中超链接替换为";
  }
  // Reached only for a value outside the three named treatments.
  return "未选择";
}

std::string TypeCaption(PackageType type) {
  // Every type other than BusinessAssistant is described as the Taobao package.
  return type == PackageType::BusinessAssistant ? "生成阿里巴巴商机助理数据包" : "生成淘宝助理5.X数据";
}

}  // namespace

std::string OptionsBinding::Summary(const settings::StoredOptions& shown) {
  std::string text = TypeCaption(shown.type) + "，下载描述图片：" + YesNo(shown.download);
  // The picture sub-choices appear only while download is on. With it off, the line holds the
  // type, 下载描述图片：否, the link treatment and perhaps the source.
  if (shown.download)
    text += "，只下载淘宝空间图片：" + YesNo(shown.taobao_only) + "，描述图片下载失败处理方式：" + FallCaption(shown.fall);
  text += "，" + LinkCaption(shown.qcl);
  // The replacement text is added only for ReplaceTarget, after a full-width colon.
  if (shown.qcl == LinkTreatment::ReplaceTarget) text += "：" + shown.qcllr;
  // The open API, the default, goes unnamed.
  if (shown.source != settings::OfferSource::Api) text += "，数据来源：" + settings::SourceCaption(shown.source);
  return text;
}

std::vector<std::string> OptionsBinding::Differences(const settings::StoredOptions& saved,
                                                     const settings::StoredOptions& shown) {
  std::vector<std::string> lines;
  // Values are compared by caption, so two that read the same count as equal: no failure choice
  // and Unset both give 未选择 and add no line. Each differing choice adds a line in the form
  // caption：now（已保存：was）, in the fixed order below.
  auto differs = [&lines](const char* caption, const std::string& was, const std::string& now) {
    if (was != now) lines.push_back(std::string(caption) + "：" + now + "（已保存：" + was + "）");
  };
  differs("生成选项", TypeCaption(saved.type), TypeCaption(shown.type));
  differs("下载描述图片", YesNo(saved.download), YesNo(shown.download));
  differs("只下载淘宝空间图片", YesNo(saved.taobao_only), YesNo(shown.taobao_only));
  differs("描述图片下载失败处理方式", FallCaption(saved.fall), FallCaption(shown.fall));
  differs("去除超链选项", LinkCaption(saved.qcl), LinkCaption(shown.qcl));
  // The replacement text is compared even when ReplaceTarget is not chosen.
  differs("超链接替换为", saved.qcllr, shown.qcllr);
  differs("数据来源", settings::SourceCaption(saved.source), settings::SourceCaption(shown.source));
  return lines;
}

void OptionsBinding::Show(const settings::StoredOptions& loaded) {
  m_page.DownloadBox()->setChecked(loaded.download);
  m_page.TaobaoOnlyBox()->setChecked(loaded.taobao_only);
  // Also set directly here, because the page's own follow-up runs only when the check actually
  // toggles.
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
  // Always replaced, so an empty loaded text clears the box.
  m_page.ReplacementBox()->setText(QString::fromStdString(loaded.qcllr));
  if (loaded.type == PackageType::BusinessAssistant)
    m_page.BusinessPackageButton()->setChecked(true);
  else
    m_page.TaobaoPackageButton()->setChecked(true);
  // A source not among the three leaves the list unchanged.
  for (int i = 0; i < 3; ++i)
    if (kSourceItems[i] == loaded.source) m_page.SourceList()->setCurrentIndex(i);
}

settings::StoredOptions OptionsBinding::Shown() const {
  settings::StoredOptions shown;
  shown.download = m_page.DownloadBox()->isChecked();
  shown.taobao_only = m_page.TaobaoOnlyBox()->isChecked();
  const int fall = m_page.FallList()->currentIndex();
  // An index of -1 (no item) or any index past the three reads as no choice.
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
  // Any state other than the business button checked, including neither checked, reads as the
  // Taobao package.
  shown.type =
      m_page.BusinessPackageButton()->isChecked() ? PackageType::BusinessAssistant : PackageType::TaobaoAssistant;
  const int source = m_page.SourceList()->currentIndex();
  // An out-of-range index falls back to the open API.
  shown.source = source >= 0 && source < 3 ? kSourceItems[source] : OfferSource::Api;
  return shown;
}

void OptionsBinding::WhenChanged(QObject* receiver, std::function<void()> react) {
  // The connection has `receiver` as its context, so Qt drops it when either object is destroyed.
  QObject::connect(&m_page, &OptionsPage::OptionsChanged, receiver, std::move(react));
}

}  // namespace varnel::gui
