#include "collect/AddressBox.h"

#include <QMouseEvent>

namespace varnel::gui {

AddressBox::AddressBox(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("AddressBox"));
  setText(HintFor(QStringLiteral("单品")));
}

QString AddressBox::HintFor(const QString& inputMode) {
  if (inputMode == QStringLiteral("单品")) return QStringLiteral("请输入宝贝地址");
  if (inputMode == QStringLiteral("列表")) return QStringLiteral("请输入列表地址");
  if (inputMode == QStringLiteral("店铺")) return QStringLiteral("请输入店铺地址");
  return {};
}

bool AddressBox::IsHint(const QString& text) {
  return text == QStringLiteral("请输入宝贝地址") || text == QStringLiteral("请输入列表地址") ||
         text == QStringLiteral("请输入店铺地址");
}

void AddressBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && IsHint(text())) clear();
  QLineEdit::mousePressEvent(event);
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
  if (text().isEmpty() && !m_inputMode.isEmpty()) setText(HintFor(m_inputMode));
  QLineEdit::focusOutEvent(event);
}

}  // namespace varnel::gui
