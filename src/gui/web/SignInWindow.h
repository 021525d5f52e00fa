#pragma once
// The small browser in which the user signs in to the marketplace; the sign-in
// reaches the listing pages and every request through the shared cookies.

#include <QDialog>

class QWebEngineProfile;
class QWebEngineView;

namespace varnel::gui {

class SignInWindow : public QDialog {
  Q_OBJECT
 public:
  SignInWindow(QWebEngineProfile* profile, const QString& signInPageUrl, QWidget* parent = nullptr);
  QWebEngineView* View() const { return m_view; }

 private:
  QWebEngineView* m_view;
};

}  // namespace varnel::gui
