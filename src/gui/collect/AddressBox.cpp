/*
 * Keeps hint text apart from typed addresses in a line edit. The box starts with the item-mode
 * hint. A left click on a bare hint empties it. Each user edit strips a hint left at either end of
 * the text. Losing focus while empty brings back the hint of the mode set through SetInputMode.
 */
#include "gui/collect/AddressBox.h"

#include <QMouseEvent>

namespace varnel::gui {

AddressBox::AddressBox(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("AddressBox"));
  setText(HintFor(QStringLiteral("单品")));
  connect(this, &QLineEdit::textEdited, this, &AddressBox::DropHint);
}

QString AddressBox::WithoutHint(const QString& text) {
  // Both ends are checked, so "abc请输入宝贝地址" gives "abc"; only the first hint that matches is
  // removed.
  for (const QString& hint : {QStringLiteral("请输入宝贝地址"), QStringLiteral("请输入列表地址"), QStringLiteral("请输入店铺地址")}) {
    if (text.startsWith(hint)) return text.mid(hint.size());
    if (text.endsWith(hint)) return text.left(text.size() - hint.size());
  }
  return text;
}

void AddressBox::DropHint(const QString& edited) {
  // Only an edit of the hint itself: "请输入店铺地址" with something typed or
  // pasted before or after it keeps just what came in.
  if (IsHint(edited)) return;
  const QString kept = WithoutHint(edited);
  // setText runs only when a hint was really stripped, and a programmatic setText does not emit
  // textEdited again.
  if (kept != edited) setText(kept);
}

QString AddressBox::HintFor(const QString& inputMode) {
  if (inputMode == QStringLiteral("单品")) return QStringLiteral("请输入宝贝地址");
  if (inputMode == QStringLiteral("列表")) return QStringLiteral("请输入列表地址");
  if (inputMode == QStringLiteral("店铺")) return QStringLiteral("请输入店铺地址");
  // Any other mode, the empty one included, has no hint.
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
  // With no mode set, the box is left empty.
  if (text().isEmpty() && !m_inputMode.isEmpty()) setText(HintFor(m_inputMode));
  QLineEdit::focusOutEvent(event);
}

}  // namespace varnel::gui
