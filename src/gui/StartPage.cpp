/*
 * Builds the fixed-layout 开始 page. It shows a news view with its own page in the given profile, a
 * plain-text introduction and a sales contact label. It also holds a flat support button whose
 * click is passed on as SupportChosen.
 */
#include "StartPage.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace varnel::gui {

namespace {

// Shown as plain text in the introduction box, so its line breaks separate the paragraphs.
const char kIntroduction[] =
    "1. 软件功能：批量复制阿里巴巴批发网站的宝贝，每秒可复制1到5个宝贝，"
    "生成淘宝助理5.X或阿里巴巴商机助理的数据包。\n\n"
    "2. 使用方法：输入宝贝、店铺或分类的网页地址，点击“添加到列表”，再点击“生成数据包”即可；"
    "描述图片可以保存到本地。\n\n"
    "3. 使用条款：复制的宝贝仅供学习研究之用，请遵守各网站的规则。";

}  // namespace

StartPage::StartPage(QWebEngineProfile* profile, QWidget* parent)
    : QWidget(parent), m_news(new QWebEngineView(this)), m_support(new QPushButton(this)) {
  setObjectName(QStringLiteral("StartPage"));
  m_news->setObjectName(QStringLiteral("NewsView"));
  // The page is parented to the view and goes with it.
  m_news->setPage(new QWebEnginePage(profile, m_news));
  m_news->setGeometry(8, 8, 384, 240);
  auto* intro = new QTextBrowser(this);
  intro->setObjectName(QStringLiteral("Introduction"));
  intro->setPlainText(QString::fromUtf8(kIntroduction));
  intro->setGeometry(400, 8, 291, 240);
  auto* contact = new QLabel(QStringLiteral("销售服务：在线客服工作时间 每天 9:00-21:00"), this);
  contact->setObjectName(QStringLiteral("SalesContact"));
  contact->setGeometry(8, 262, 384, 24);
  m_support->setObjectName(QStringLiteral("SupportPicture"));
  m_support->setFlat(true);
  m_support->setCursor(Qt::PointingHandCursor);
  m_support->setGeometry(400, 258, 160, 64);
  connect(m_support, &QPushButton::clicked, this, &StartPage::SupportChosen);
}

// An empty address leaves the view showing whatever it had.
void StartPage::ShowNews(const QString& newsPageUrl) {
  if (!newsPageUrl.isEmpty()) m_news->setUrl(QUrl(newsPageUrl));
}

void StartPage::SetSupportPicture(const QPixmap& picture) {
  // The icon size is taken from the picture, so the button shows it at full size rather than the
  // default icon size.
  m_support->setIcon(QIcon(picture));
  m_support->setIconSize(picture.size());
}

}  // namespace varnel::gui
