/*
 * Builds the options tab from three group boxes and a note. It keeps 只下载淘宝空间图片 enabled only while
 * 下载描述图片 is checked, funnels every option control's change into OptionsChanged, and forwards 保存配置
 * as SaveRequested. The Build functions create the controls the connections use, so they must run
 * before the connect calls. The defaults set in the builders are retry-then-delete, remove links
 * and the Taobao package. They are set before any connection exists, so they emit nothing.
 */
#include "gui/options/OptionsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>

namespace varnel::gui {

OptionsPage::OptionsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OptionsPage"));
  auto* tabs = new QTabWidget(this);
  // The sheet takes its parent when it is added as a tab.
  auto* sheet = new QWidget;
  auto* column = new QVBoxLayout(sheet);
  column->addWidget(BuildPictureGroup());
  column->addWidget(BuildLinkGroup());
  column->addWidget(BuildPackageGroup());
  auto* note =
      new QLabel(QStringLiteral("说明：生成阿里巴巴商机助理数据包时建议不要下载描述图片，商机助理不支持本地图片；"
                                "生成淘宝助理数据包后，请在淘宝助理中补全宝贝属性、销售属性和运费后再上传。"),
                 sheet);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();
  tabs->addTab(sheet, QStringLiteral("宝贝采集设置"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(tabs);
  // Connected before the OptionsChanged connections, so a listener to OptionsChanged already sees
  // the sub-box enabled or disabled.
  connect(m_download, &QCheckBox::toggled, this, &OptionsPage::FollowDownloadBox);
  connect(m_save, &QPushButton::clicked, this, &OptionsPage::SaveRequested);
  // Radio buttons in a group emit toggled for both the button left and the one checked, so
  // switching one option sends OptionsChanged twice.
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{m_download, m_taobaoOnly, m_qcl1, m_qcl2, m_qcl3, m_type4, m_type5})
    connect(button, &QAbstractButton::toggled, this, &OptionsPage::OptionsChanged);
  connect(m_qcllr, &QLineEdit::textChanged, this, &OptionsPage::OptionsChanged);
  for (QComboBox* list : {m_fall, m_source})
    connect(list, &QComboBox::currentIndexChanged, this, &OptionsPage::OptionsChanged);
}

QWidget* OptionsPage::BuildPictureGroup() {
  auto* group = new QGroupBox(QStringLiteral("宝贝图片选项"));
  auto* grid = new QGridLayout(group);
  m_download = new QCheckBox(QStringLiteral("下载描述图片"));
  m_taobaoOnly = new QCheckBox(QStringLiteral("只下载淘宝空间图片"));
  // Starts disabled to match the unchecked download box.
  m_taobaoOnly->setEnabled(false);
  m_fall = new QComboBox;
  m_fall->addItems({QStringLiteral("保持不变"), QStringLiteral("删除图片"), QStringLiteral("重新下载 仍失败删除")});
  // Index 2 is 重新下载 仍失败删除. The three items keep the order OptionsBinding's failure table expects.
  m_fall->setCurrentIndex(2);
  grid->addWidget(m_download, 0, 0);
  grid->addWidget(m_taobaoOnly, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("（只有“下载描述图片”选择时才有效）")), 1, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("描述图片下载失败处理方式：")), 2, 0);
  grid->addWidget(m_fall, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("（建议选择带删除的选项）")), 2, 2);
  // The empty fourth column takes the spare width, keeping the controls to the left.
  grid->setColumnStretch(3, 1);
  return group;
}

QWidget* OptionsPage::BuildLinkGroup() {
  auto* group = new QGroupBox(QStringLiteral("去除超链选项"));
  auto* grid = new QGridLayout(group);
  m_qcl1 = new QRadioButton(QStringLiteral("不处理描述中的超链接"));
  m_qcl2 = new QRadioButton(QStringLiteral("自动去除描述中超链接"));
  m_qcl3 = new QRadioButton(QStringLiteral("将描述中超链接替换为："));
  m_qcllr = new QLineEdit;
  m_qcllr->setObjectName(QStringLiteral("ReplacementBox"));
  // The button group, parented to the box, keeps exactly one of the three link options checked.
  auto* buttons = new QButtonGroup(group);
  for (QRadioButton* b : {m_qcl1, m_qcl2, m_qcl3}) buttons->addButton(b);
  m_qcl2->setChecked(true);
  grid->addWidget(m_qcl1, 0, 0);
  grid->addWidget(m_qcl2, 1, 0);
  grid->addWidget(m_qcl3, 2, 0);
  grid->addWidget(m_qcllr, 2, 1);
  grid->setColumnStretch(1, 1);
  return group;
}

QWidget* OptionsPage::BuildPackageGroup() {
  auto* group = new QGroupBox(QStringLiteral("生成选项"));
  auto* row = new QHBoxLayout(group);
  m_type4 = new QRadioButton(QStringLiteral("生成阿里巴巴商机助理数据包"));
  m_type5 = new QRadioButton(QStringLiteral("生成淘宝助理5.X数据"));
  auto* buttons = new QButtonGroup(group);
  buttons->addButton(m_type4);
  buttons->addButton(m_type5);
  m_type5->setChecked(true);
  m_source = new QComboBox;
  m_source->setObjectName(QStringLiteral("SourceList"));
  // The item order must match OptionsBinding's source table.
  m_source->addItems({QStringLiteral("开放接口"), QStringLiteral("商品页面"), QStringLiteral("自动")});
  m_source->setToolTip(
      QStringLiteral("开放接口：通过开放平台接口读取宝贝；商品页面：从宝贝页面读取（使用登陆浏览器的登录状态）；"
                     "自动：先用开放接口，取不到标题时改读宝贝页面"));
  m_save = new QPushButton(QStringLiteral("保存配置"));
  m_save->setObjectName(QStringLiteral("SaveOptionsButton"));
  row->addWidget(m_type4);
  row->addWidget(m_type5);
  row->addSpacing(16);
  row->addWidget(new QLabel(QStringLiteral("数据来源：")));
  row->addWidget(m_source);
  row->addStretch();
  row->addWidget(m_save);
  return group;
}

// Runs on every toggle of the download box. It only enables or disables, so the sub-box keeps its
// check while disabled.
void OptionsPage::FollowDownloadBox() { m_taobaoOnly->setEnabled(m_download->isChecked()); }

}  // namespace varnel::gui
