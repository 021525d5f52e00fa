#pragma once
// The 开始 page: the news view, what the program does and how to use it, the
// sales contact and the support picture.

#include <QWidget>

class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

namespace varnel::gui {

class StartPage : public QWidget {
  Q_OBJECT
 public:
  StartPage(QWebEngineProfile* profile, QWidget* parent = nullptr);
  void ShowNews(const QString& newsPageUrl);
  void SetSupportPicture(const QPixmap& picture);
  QWebEngineView* NewsView() const { return m_news; }
  QPushButton* SupportButton() const { return m_support; }

 signals:
  void SupportChosen();

 private:
  QWebEngineView* m_news;
  QPushButton* m_support;
};

}  // namespace varnel::gui
