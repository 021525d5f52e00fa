/*
 * Builds the fixed-size exit question from absolutely placed children: a question icon, one line
 * of text and two buttons. "确 定" accepts the dialog and "取 消" rejects it, so exec() tells the
 * caller which was pressed.
 */
#include "gui/platform/ExitConfirmWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace varnel::gui {

ExitConfirmWindow::ExitConfirmWindow(QWidget* parent)
    : QDialog(parent),
      m_confirm(new QPushButton(QStringLiteral("确 定"), this)),
      m_cancel(new QPushButton(QStringLiteral("取 消"), this)) {
  setObjectName(QStringLiteral("ExitConfirmWindow"));
  setWindowTitle(QStringLiteral("退出程序？"));
  setModal(true);
  // The size is fixed because every child below is placed at fixed pixel coordinates and nothing
  // lays them out again.
  setFixedSize(273, 163);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(40, 40));
  icon->setGeometry(24, 32, 40, 40);
  auto* text = new QLabel(QStringLiteral("你是否确定退出程序！"), this);
  text->setObjectName(QStringLiteral("ExitConfirmText"));
  text->setGeometry(78, 38, 180, 28);
  m_confirm->setGeometry(44, 106, 80, 28);
  m_cancel->setGeometry(148, 106, 80, 28);
  // Cancel is the default button, so pressing Enter leaves the program running.
  m_cancel->setDefault(true);
  connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace varnel::gui
