/*
 * Builds the modal sign-in dialog: a web view on the given profile fills the top, three note
 * labels sit beneath it, and the sign-in page loads only when an address is given.
 */
#include "gui/web/SignInWindow.h"

#include "gui/web/EngineParts.h"

#include <QLabel>
#include <QUrl>

namespace varnel::gui {

SignInWindow::SignInWindow(QObject* profile, const QString& signInPageUrl, QWidget* parent)
    : QDialog(parent), m_view(Engine().MakeView(profile, this)) {
  setObjectName(QStringLiteral("SignInWindow"));
  setWindowTitle(QStringLiteral("浏览器（在店铺采集不能列出宝贝的情况下，登陆一下即可列出）"));
  setModal(true);
  setFixedSize(596, 471);
  m_view->setGeometry(0, 0, 596, 384);
  const QStringList notes = {
      QStringLiteral("1.请勿担心安全问题，本页面是阿里官网网页！"),
      QStringLiteral("2.如果担心安全问题，建议使用小号或子账号登陆。"),
      QStringLiteral("3.登陆成功后，关闭该窗口即可！"),
  };
  for (int i = 0; i < notes.size(); ++i) {
    auto* label = new QLabel(notes[i], this);
    label->setObjectName(QStringLiteral("SignInNote%1").arg(i + 1));
    // Labels stack 25 pixels apart from y 392, so the third ends at 464, inside the 471-pixel
    // dialog.
    label->setGeometry(16, 392 + i * 25, 564, 22);
  }
  if (!signInPageUrl.isEmpty()) m_view->setProperty("url", QUrl(signInPageUrl));
}

}  // namespace varnel::gui
