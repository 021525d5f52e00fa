#pragma once
// The 配置 page: the copy options of the tab "宝贝采集设置" and "保存配置".

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace varnel::gui {

class OptionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit OptionsPage(QWidget* parent = nullptr);

  QCheckBox* DownloadBox() const { return m_download; }
  QCheckBox* TaobaoOnlyBox() const { return m_taobaoOnly; }
  QComboBox* FallList() const { return m_fall; }
  QRadioButton* KeepLinksButton() const { return m_qcl1; }
  QRadioButton* RemoveLinksButton() const { return m_qcl2; }
  QRadioButton* ReplaceLinksButton() const { return m_qcl3; }
  QLineEdit* ReplacementBox() const { return m_qcllr; }
  QRadioButton* BusinessPackageButton() const { return m_type4; }
  QRadioButton* TaobaoPackageButton() const { return m_type5; }
  // 数据来源: 开放接口, 商品页面, 自动, in this order.
  QComboBox* SourceList() const { return m_source; }
  QPushButton* SaveButton() const { return m_save; }

 signals:
  void SaveRequested();
  // A control of the options changed, by the user or by a load: the one
  // signal the options binding follows the page by.
  void OptionsChanged();

 private:
  QWidget* BuildPictureGroup();
  QWidget* BuildLinkGroup();
  QWidget* BuildPackageGroup();
  void FollowDownloadBox();

  QCheckBox* m_download = nullptr;
  QCheckBox* m_taobaoOnly = nullptr;
  QComboBox* m_fall = nullptr;
  QRadioButton* m_qcl1 = nullptr;
  QRadioButton* m_qcl2 = nullptr;
  QRadioButton* m_qcl3 = nullptr;
  QLineEdit* m_qcllr = nullptr;
  QRadioButton* m_type4 = nullptr;
  QRadioButton* m_type5 = nullptr;
  QComboBox* m_source = nullptr;
  QPushButton* m_save = nullptr;
};

}  // namespace varnel::gui
