#pragma once
// The 帮助 page: a tool bar and the help web view. The web view is made when
// the page is first shown with a help address; without one the page shows
// the program's own help (the options and where files go), drawn without the
// browser engine.

#include <QWidget>

class QTextBrowser;
class QToolBar;

namespace varnel::gui {

class WebSession;

class HelpPage : public QWidget {
  Q_OBJECT
 public:
  explicit HelpPage(WebSession& web, QWidget* parent = nullptr);
  void ShowHelp(const QString& helpPageUrl);
  // The run directory that the built-in help names.
  void SetRunDirectory(const QString& runDirectory);
  void SetViewHeight(int height);
  // Null until the page is shown with a help address.
  QWidget* View() const { return m_view; }
  QTextBrowser* BuiltInPage() const { return m_builtIn; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void MakeView();
  // A step of the tool bar: the web view's slot, or the built-in page's.
  void Step(const char* viewSlot, void (QTextBrowser::*builtIn)());

  WebSession& m_web;
  QToolBar* m_tools;
  QTextBrowser* m_builtIn;
  QWidget* m_view = nullptr;
  QString m_home;
  int m_viewHeight = 400;
};

}  // namespace varnel::gui
