#pragma once
// The 帮助 page: a tool bar and the help web view.

#include <QWidget>

class QToolBar;
class QWebEngineProfile;
class QWebEngineView;

namespace varnel::gui {

class HelpPage : public QWidget {
  Q_OBJECT
 public:
  HelpPage(QWebEngineProfile* profile, QWidget* parent = nullptr);
  void ShowHelp(const QString& helpPageUrl);
  void SetViewHeight(int height);
  QWebEngineView* View() const { return m_view; }

 private:
  QToolBar* m_tools;
  QWebEngineView* m_view;
  QString m_home;
};

}  // namespace varnel::gui
