#pragma once
// The 开始 page: the news view, what the program does and how to use it, the
// sales contact and the support picture. Without a news address the news
// place shows the program's own start page, drawn without the browser engine.

#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace varnel::gui {

class WebSession;

class StartPage : public QWidget {
  Q_OBJECT
 public:
  explicit StartPage(WebSession& web, QWidget* parent = nullptr);
  // Loads the news page in a web view made now; an empty address keeps the
  // built-in page and makes no web view.
  void ShowNews(const QString& newsPageUrl);
  void SetSupportPicture(const QPixmap& picture);
  // The web view of the news page; null while there is none.
  QWidget* NewsView() const { return m_news; }
  QTextBrowser* BuiltInPage() const { return m_builtIn; }
  QPushButton* SupportButton() const { return m_support; }

 signals:
  void SupportChosen();

 private:
  WebSession& m_web;
  QWidget* m_news = nullptr;
  QTextBrowser* m_builtIn;
  QPushButton* m_support;
};

}  // namespace varnel::gui
