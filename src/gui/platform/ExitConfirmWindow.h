#pragma once
// The only way out of the program: "确 定" ends it, "取 消" changes nothing.

#include <QDialog>

class QPushButton;

namespace varnel::gui {

class ExitConfirmWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ExitConfirmWindow(QWidget* parent = nullptr);
  QPushButton* ConfirmButton() const { return m_confirm; }
  QPushButton* CancelButton() const { return m_cancel; }

 private:
  QPushButton* m_confirm;
  QPushButton* m_cancel;
};

}  // namespace varnel::gui
