#pragma once
// The small browser in which the user signs in to the marketplace; the sign-in
// reaches the listing pages and every request through the shared cookies.

#include <QDialog>


namespace varnel::gui {

class SignInWindow : public QDialog {
  Q_OBJECT
 public:
  // `profile` is the web session's profile.
  SignInWindow(QObject* profile, const QString& signInPageUrl, QWidget* parent = nullptr);
  QWidget* View() const { return m_view; }

 private:
  QWidget* m_view;
};

}  // namespace varnel::gui
